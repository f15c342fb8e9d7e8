// SPDX-License-Identifier: GPL-2.0-or-later
// The text cursor.
#pragma once

namespace klv5 {

// INT 10h AH=01h with CX=2607h: the cursor off.
void HideCursor();
// INT 10h AH=01h with CX=0506h: the cursor on scan lines 5 to 6 (as the BIOS fits them).
void ShowCursor();

}  // namespace klv5
