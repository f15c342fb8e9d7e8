// SPDX-License-Identifier: GPL-2.0-or-later
// The labels of one menu.
#pragma once

#include <cstdint>

namespace klv5 {

// Light grey on black, then entries 0 to MenuLastEntry[menu] at their places: the selected
// label for every entry on `selectedRow`, the normal one for the others. A label's closing
// colour carries over to the next one.
void DrawMenu(std::uint16_t menu, std::uint8_t selectedRow);

}  // namespace klv5
