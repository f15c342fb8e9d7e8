// SPDX-License-Identifier: GPL-2.0-or-later
// A screen page of the content file brought on with the next of eight wipes.
#pragma once

#include <cstdint>

namespace klv5 {

// Reads page n (1..9) into the scratch buffer and wipes it onto the screen: wipe 0 on the
// first call of the run, then 1, 2, ... 7, 0, ...
void ShowPage(std::uint16_t n);

// The wipe the next ShowPage uses (0..7).
int NextWipe();

}  // namespace klv5
