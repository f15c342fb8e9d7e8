// SPDX-License-Identifier: GPL-2.0-or-later
// The sound kit: settings, devices, module playback. Each operation returns 0 or an index
// into SoundErrorMessages.
#pragma once

#include <cstdint>

namespace klv5 {

// Shuts down every part of the kit that has been started, in reverse order; callable at any
// stage and more than once. Returns 0.
std::uint16_t SoundClose();

}  // namespace klv5
