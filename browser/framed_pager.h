// SPDX-License-Identifier: GPL-2.0-or-later
// The framed article pager: a 15-line window in frame page 7 (or 9 in the Ansi/2 style),
// a position bar and the line number, keyboard and mouse.
#pragma once

#include <cstdint>

namespace klv5 {

void FramedPager(std::uint16_t menu, std::uint8_t selectedRow);

}  // namespace klv5
