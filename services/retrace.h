// SPDX-License-Identifier: GPL-2.0-or-later
// Pacing by the display's vertical retrace.
#pragma once

#include <cstdint>

namespace klv5 {

// Returns at the start of the next vertical retrace; a retrace already in progress is let
// end first, so the call always waits for at least part of a frame.
void WaitRetrace();

// WaitRetrace n times; n of 0 or less returns at once.
void WaitRetraces(std::int16_t n);

}  // namespace klv5
