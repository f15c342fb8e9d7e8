// SPDX-License-Identifier: GPL-2.0-or-later
// Text with inline colour codes, printed at the cursor.
#pragma once

#include <string_view>

namespace klv5 {

// Prints `text` up to its first 0 byte (or its end) with ConsoleWrite. "|" and two
// characters are a colour code: value = 10 * (a - '0') + (b - '0'), unchecked; below 16 it
// sets the text colour, 16 or more the background (value - 16). A "|" with fewer than two
// characters after it ends the text.
void PrintCoded(std::string_view text);

}  // namespace klv5
