// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sound_kit.h"

namespace klv5 {

std::uint16_t SoundClose() {
  // Nothing of the kit can be started in this build yet, so there is nothing to shut down.
  return 0;
}

}  // namespace klv5
