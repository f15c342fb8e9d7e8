// SPDX-License-Identifier: GPL-2.0-or-later
// The full-screen article pager: 25 lines over the whole screen, keys only.
#pragma once

#include <cstdint>

namespace klv5 {

void FullScreenPager(std::uint16_t menu, std::uint8_t selectedRow);

}  // namespace klv5
