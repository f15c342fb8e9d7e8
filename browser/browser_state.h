// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's part of the run's state.
#pragma once

#include <cstdint>

namespace klv5 {

struct BrowserState {
  // The wipe the next ShowPage uses (0..7): 0 for the run's first page.
  std::int8_t WipeCounter = 0;
  // How many menus are open, one inside the other.
  int MenuDepth = 0;
  // Display flags for the whole run, off at start; the menus switch both (d, a), the framed
  // pager the style (a).
  std::uint8_t DebugMode = 0;
  std::uint8_t Ansi2Mode = 0;  // the pager's Ansi/2 style
};

// The installed browser state.
BrowserState& Browser();

}  // namespace klv5
