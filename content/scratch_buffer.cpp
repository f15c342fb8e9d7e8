// SPDX-License-Identifier: GPL-2.0-or-later
#include "content/scratch_buffer.h"

namespace klv5 {

std::uint8_t* ScratchBuffer() {
  static std::uint8_t buffer[kScratchBufferSize];
  return buffer;
}

}  // namespace klv5
