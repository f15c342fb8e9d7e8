// SPDX-License-Identifier: GPL-2.0-or-later
// A string in one colour straight into text memory.
#pragma once

#include <cstdint>
#include <string_view>

namespace klv5 {

// Writes `text` (at most 80 characters; the rest is dropped) at column, row (from 1) in
// attribute background * 16 + foreground. The cursor and the console attribute stay as they
// are. A text that runs past column 80 goes on at column 1 of the next row; nothing is
// written outside the text page.
void PutString(std::uint8_t column, std::uint8_t row, std::uint8_t foreground, std::uint8_t background,
               std::string_view text);

}  // namespace klv5
