// SPDX-License-Identifier: GPL-2.0-or-later
// The menus: a page with a column of labels and the selection bar, nested to any depth.
#pragma once

#include <cstdint>

namespace klv5 {

// Display flags for the whole run, off at start; the menus switch them (d, a).
extern std::uint8_t DebugMode;
extern std::uint8_t Ansi2Mode;

// Runs menu m until the reader leaves it (Esc or the right button).
void RunMenu(std::uint8_t m);

}  // namespace klv5
