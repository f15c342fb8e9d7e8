// SPDX-License-Identifier: GPL-2.0-or-later
// The framed pager's line number as its status row has room for it: four columns, right
// before the help text. The PC printed the number whole, which from line 10,000 on ran into
// the help text; here a number of five digits or more is said in thousands ("69k" for
// 69,985), from a million on in millions ("1M") and from a billion in billions ("2G"),
// always rounded down, so that the field
// never grows past four columns and never claims a line the reader has not reached.
#pragma once

#include <cstdint>
#include <string>

namespace klv5 {

inline constexpr int kLineNumberColumns = 4;

// The text of the field for line `line` (1 or more): at most kLineNumberColumns characters.
std::string LineNumberText(std::int32_t line);

}  // namespace klv5
