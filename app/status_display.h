// SPDX-License-Identifier: GPL-2.0-or-later
// The "KLV_LOAD : " status lines that fade in and out while the reader loads.
#pragma once

#include <cstdint>

namespace klv5 {

// Set when the mouse driver answers; chooses the mouse line's text and column.
extern std::uint8_t MouseAvailable;

// Resets the mouse driver and builds the mouse status line from its answer.
void DetectMouse();

// Draws stage 1..7 of the status display and waits its 10 retraces.
void ShowStatusStage(int stage);

}  // namespace klv5
