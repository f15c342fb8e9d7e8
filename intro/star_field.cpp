// SPDX-License-Identifier: GPL-2.0-or-later
#include "intro/star_field.h"

#include "intro/intro_state.h"

#include "platform/dos/pc.h"

namespace klv5 {

StarTable& StarField() { return Intro().StarField; }

StarPointTable& StarPoints() { return Intro().StarPoints; }

StarPointTable& PreviousStarPoints() { return Intro().PreviousStarPoints; }

void InitStars() {
  StarTable& stars = StarField();
  for (int i = 0; i < kStarCount; ++i) {
    Star& s = stars[std::size_t(i)];
    do {
      // Products in 32 bits: the random numbers are 0..32767.
      s.x = std::int16_t(std::int32_t(NextRandom()) * 320 / 32768 - 160);
      s.y = std::int16_t(std::int32_t(NextRandom()) * 200 / 32768 - 100);
    } while (s.x == 0 && s.y == 0);
    s.z = std::int16_t(i + 1);
  }
  // The bytes written are 100, 120, ... 200, above the DAC's 0..63. The DAC keeps the low six
  // bits of every byte written, as a VGA does, so entries 212..217 become the greys 36, 56,
  // 12, 32, 52 and 8.
  for (int k = 0; k < 6; ++k) {
    const auto level = std::uint8_t(100 + 20 * k);
    SetDacRgb(std::uint8_t(kFirstStarColour + k), level, level, level);
  }
}

void ProjectStars() {
  const StarTable& stars = StarField();
  StarPointTable& points = StarPoints();
  for (int i = 0; i < kStarCount; ++i) {
    const Star& s = stars[std::size_t(i)];
    StarPoint& p = points[std::size_t(i)];
    if (s.z == 0) {  // no star has depth 0; such a one is not shown
      p = {};
      continue;
    }
    // Signed 16-bit arithmetic, divisions truncating toward zero.
    p.sx = std::int16_t(std::int16_t(128 * s.x) / s.z + 161);
    p.sy = std::int16_t(std::int16_t(128 * s.y) / s.z + 101);
  }
}

bool StarVisible(const StarPoint& p) { return p.sx > 0 && p.sx < kScreenWidth && p.sy > 0 && p.sy < kScreenHeight; }

std::uint8_t StarColour(std::int16_t z) {
  if (z < 50) return 217;
  if (z < 100) return 216;
  if (z < 175) return 215;
  if (z < 250) return 214;
  if (z < 300) return 213;
  return 212;
}

void EraseStars(ScreenBuffer buffer) {
  for (const StarPoint& p : PreviousStarPoints()) {
    if (StarVisible(p)) PutPixel(p.sx, p.sy, 0, buffer);
  }
}

void DrawStars(ScreenBuffer buffer) {
  const StarTable& stars = StarField();
  const StarPointTable& points = StarPoints();
  for (int i = 0; i < kStarCount; ++i) {
    const StarPoint& p = points[std::size_t(i)];
    if (StarVisible(p)) PutPixel(p.sx, p.sy, StarColour(stars[std::size_t(i)].z), buffer);
  }
}

void MoveStars() {
  for (Star& s : StarField()) {
    s.z = std::int16_t(s.z - 2);
    if (s.z < 1) s.z = std::int16_t(s.z + 200);
  }
}

}  // namespace klv5
