// SPDX-License-Identifier: GPL-2.0-or-later
// The intro's part of the run's state.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "content/content_layout.h"
#include "intro/star_field.h"
#include "intro/vga_graphics.h"

namespace klv5 {

struct IntroState {
  // Entries 0..63 of the text screen's palette, kept while the intro runs.
  DacTable64 SavedTextColours{};
  // One palette: the logo's from the logo load on, the picture's from the picture load on.
  std::array<std::uint8_t, kPaletteBytes> ColourBuffer{};
  // The star tables; the points are all zero at start.
  StarTable StarField{};
  StarPointTable StarPoints{};
  StarPointTable PreviousStarPoints{};
  // The one virtual screen. Held here rather than by its user so that a run that ends while
  // the intro holds it (a closed window, a signal) still gives the memory back.
  std::unique_ptr<std::uint8_t[]> VirtualScreen;
  bool FailNextAllocation = false;
};

// The installed intro state.
IntroState& Intro();

}  // namespace klv5
