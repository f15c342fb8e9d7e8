// SPDX-License-Identifier: GPL-2.0-or-later
#include "content/scratch_buffer.h"

#include "content/content_state.h"
#include "services/installed_state.h"

namespace klv5 {

// Hands out the array inside the installed ContentState, so the pointer is good only while that
// state exists.
std::uint8_t* ScratchBuffer() { return InstalledState<ContentState>::Current().ScratchBuffer.data(); }

}  // namespace klv5
