// SPDX-License-Identifier: GPL-2.0-or-later
// The text cursor, and the exit for errors while loading the music.
#pragma once

#include <string_view>

namespace klv5 {

// INT 10h AH=01h with CX=2607h: the cursor off.
void HideCursor();
// INT 10h AH=01h with CX=0506h: the cursor on scan lines 5 to 6 (as the BIOS fits them).
void ShowCursor();
// "Error: <message>" and a newline on standard error, the sound kit closed, the cursor
// shown, exit code 1. The screen stays as it is. A `detail` ("klv5.s3m: No such file or
// directory") follows as a line for the host's standard error only.
[[noreturn]] void FatalError(std::string_view message, std::string_view detail = {});

}  // namespace klv5
