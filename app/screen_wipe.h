// SPDX-License-Identifier: GPL-2.0-or-later
// The opening wipe over whatever the screen shows when the reader starts.
#pragma once

namespace klv5 {

// 80 passes, two retraces each: even rows move one cell right, odd rows one cell left, a
// blank cell (character 0, attribute 0) entering at the free end. The screen ends blank.
void OpeningScreenWipe();

}  // namespace klv5
