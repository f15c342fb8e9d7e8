// SPDX-License-Identifier: GPL-2.0-or-later
// The 200 stars that fly toward the viewer behind the intro's logo.
#pragma once

#include <array>
#include <cstdint>

#include "intro/vga_graphics.h"

namespace klv5 {

inline constexpr int kStarCount = 200;

struct Star {
  std::int16_t x = 0;  // -160..159
  std::int16_t y = 0;  // -100..99
  std::int16_t z = 0;  // depth 1..200, small is near
};

struct StarPoint {
  std::int16_t sx = 0, sy = 0;
  friend bool operator==(const StarPoint&, const StarPoint&) = default;
};

using StarTable = std::array<Star, kStarCount>;
using StarPointTable = std::array<StarPoint, kStarCount>;

// The tables of the installed intro state; the points are all zero at start.
StarTable& StarField();
StarPointTable& StarPoints();          // where each star is painted this frame
StarPointTable& PreviousStarPoints();  // where it was painted the frame before

// The first star colour; the six colours 212..217 run from the farthest to the nearest.
inline constexpr std::uint8_t kFirstStarColour = 212;

// Star i at a random x, y (never both 0) and depth i + 1, from the shared generator; sets
// the star colours 212..217.
void InitStars();
// StarPoints from StarField: sx = 128 x / z + 161, sy = 128 y / z + 101.
void ProjectStars();
// Colour 0 at every visible position of PreviousStarPoints.
void EraseStars(ScreenBuffer buffer);
// Every visible position of StarPoints in the colour of its star's depth.
void DrawStars(ScreenBuffer buffer);
// Every star 2 nearer; one that passes depth 1 goes back by 200.
void MoveStars();

// A position is painted when 0 < sx < 320 and 0 < sy < 200.
bool StarVisible(const StarPoint& p);
// The colour of a star at depth z.
std::uint8_t StarColour(std::int16_t z);

}  // namespace klv5
