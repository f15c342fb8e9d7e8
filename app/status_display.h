// SPDX-License-Identifier: GPL-2.0-or-later
// The "KLV_LOAD : " status lines that fade in and out while the reader loads.
#pragma once

namespace klv5 {

// Resets the mouse driver and builds the mouse status line from its answer (the run state's
// MouseAvailable and MouseStatus).
void DetectMouse();

// Draws stage 1..7 of the status display and waits its 10 retraces.
void ShowStatusStage(int stage);

}  // namespace klv5
