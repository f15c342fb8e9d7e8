// SPDX-License-Identifier: GPL-2.0-or-later
// The 22-row loading screen: the last 3,520 bytes of klv5.exe when the issue directory has
// one (the DOS executable of an issue carries its screen there), else the screen appended to
// our own executable as its payload.
#pragma once

#include <cstddef>
#include <cstdint>

#include "content/content_layout.h"

namespace klv5 {

// Reads the loading screen into `out` (3,520 bytes). False when neither source has one.
bool ReadLoadingScreen(std::uint8_t* out);

// Clears the screen in the console attribute, copies the loading screen to the top of it
// (rows 1 to 22) and puts the cursor at column 1, row 17. Without a loading screen the rows
// stay blank.
void ShowLoadingScreen();

}  // namespace klv5
