// SPDX-License-Identifier: GPL-2.0-or-later
// The star field: its start, its projection, drawing and erasing, its depth colours and its
// motion.
#include "intro/star_field.h"

#include <gtest/gtest.h>

#include <vector>

#include "intro/intro_state.h"
#include "services/installed_state.h"
#include "tests/support/virtual_pc.h"

namespace klv5 {
namespace {

using test::VirtualPc;

// The shared generator as its rule reads: state * 22695477 + 1, the result bits 16..30.
struct ReferenceGenerator {
  std::uint32_t state;
  int Next() {
    state = state * 22695477u + 1u;
    return int((state >> 16) & 0x7FFF);
  }
};

// The stars the rule gives for a seed, and how many draws came out at the centre.
StarTable ReferenceStars(std::uint32_t seed, int* centreDraws) {
  ReferenceGenerator g{seed};
  StarTable stars;
  *centreDraws = 0;
  for (int i = 0; i < kStarCount; ++i) {
    for (;;) {
      const int x = g.Next() * 320 / 32768 - 160;
      const int y = g.Next() * 200 / 32768 - 100;
      if (x == 0 && y == 0) {
        ++*centreDraws;
        continue;
      }
      stars[std::size_t(i)] = {std::int16_t(x), std::int16_t(y), std::int16_t(i + 1)};
      break;
    }
  }
  return stars;
}

// The first seed from `from` on whose draws hit the centre at least once.
std::uint32_t SeedWithACentreDraw(std::uint32_t from) {
  for (std::uint32_t seed = from;; ++seed) {
    int centre = 0;
    ReferenceStars(seed, &centre);
    if (centre > 0) return seed;
  }
}

TEST(InitStars, FollowsTheGeneratorAndNeverLeavesAStarAtTheCentre) {
  VirtualPc pc;
  InstalledState<IntroState> intro;
  const std::uint32_t centreSeed = SeedWithACentreDraw(0);
  for (const std::uint32_t seed : {centreSeed, 1u, 12345u, 0xFFFFu, SeedWithACentreDraw(centreSeed + 1)}) {
    int centreDraws = 0;
    const StarTable expected = ReferenceStars(seed, &centreDraws);
    SeedRandom(seed);
    InitStars();
    for (int i = 0; i < kStarCount; ++i) {
      const Star& s = StarField()[std::size_t(i)];
      EXPECT_FALSE(s.x == 0 && s.y == 0) << "seed " << seed << " star " << i;
      EXPECT_EQ(s.z, i + 1);
      EXPECT_TRUE(s.x >= -160 && s.x <= 159 && s.y >= -100 && s.y <= 99);
      EXPECT_EQ(s.x, expected[std::size_t(i)].x) << "seed " << seed << " star " << i;
      EXPECT_EQ(s.y, expected[std::size_t(i)].y) << "seed " << seed << " star " << i;
    }
    // The generator has moved on by two draws a star and two for each redraw.
    ReferenceGenerator after{seed};
    for (int n = 0; n < 2 * (kStarCount + centreDraws); ++n) after.Next();
    EXPECT_EQ(NextRandom(), after.Next()) << "seed " << seed;
  }
}

TEST(InitStars, SetsTheSixStarColoursThroughTheDacsSixBits) {
  VirtualPc pc;
  InstalledState<IntroState> intro;
  const auto before = pc.vga().dac;
  SeedRandom(7);
  InitStars();
  // 100, 120, ... 200 written; the DAC keeps the low six bits.
  const int levels[6] = {36, 56, 12, 32, 52, 8};
  for (int k = 0; k < 6; ++k) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(pc.vga().dac[std::size_t((212 + k) * 3 + c)], levels[k]) << 212 + k;
  }
  for (std::size_t i = 0; i < 768; ++i) {
    if (i < 212 * 3 || i >= 218 * 3) { ASSERT_EQ(pc.vga().dac[i], before[i]) << i / 3; }
  }
}

TEST(ProjectStars, DividesTowardZeroAroundTheCentre161And101) {
  struct Case {
    Star star;
    StarPoint point;
  };
  const Case cases[] = {
      {{1, 1, 200}, {161, 101}},  // 128 / 200 is 0
      {{-1, -1, 3}, {119, 59}},   // -128 / 3 is -42, not -43
      {{1, 1, 3}, {203, 143}},    //
      {{-3, 2, 2}, {-31, 229}},   //
      {{-160, -100, 1}, {-20319, -12699}},
      {{159, 99, 200}, {262, 164}},  // 20352 / 200 = 101, 12672 / 200 = 63
      {{-1, 0, 128}, {160, 101}},
  };
  VirtualPc pc;
  InstalledState<IntroState> intro;
  for (std::size_t i = 0; i < std::size(cases); ++i) StarField()[i] = cases[i].star;
  ProjectStars();
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(StarPoints()[i], cases[i].point) << i;
}

// Puts every star off the screen, then the given points at stars 0, 1, ...
void PlacePoints(StarPointTable& table, const std::vector<StarPoint>& points) {
  table.fill(StarPoint{-1, -1});
  for (std::size_t i = 0; i < points.size(); ++i) table[i] = points[i];
}

TEST(DrawAndErase, NothingInColumnZeroOrRowZeroButTheFarCornerIsPainted) {
  VirtualPc pc;
  InstalledState<IntroState> intro;
  const std::vector<StarPoint> points = {{0, 50}, {50, 0}, {0, 0}, {319, 199}, {320, 10}, {10, 200}, {-5, 10}, {1, 1}};
  for (Star& s : StarField()) s.z = 10;
  PlacePoints(StarPoints(), points);
  PlacePoints(PreviousStarPoints(), points);

  std::vector<std::uint8_t> screen(kScreenBytes, 0xEE);
  DrawStars(screen);
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < screen.size(); ++i)
    if (screen[i] != 0xEE) changed.push_back(i);
  EXPECT_EQ(changed, (std::vector<std::size_t>{1 * 320 + 1, 199 * 320 + 319}));
  EXPECT_EQ(screen[199 * 320 + 319], 217);

  std::fill(screen.begin(), screen.end(), 0xEE);
  EraseStars(screen);
  changed.clear();
  for (std::size_t i = 0; i < screen.size(); ++i)
    if (screen[i] != 0xEE) changed.push_back(i);
  EXPECT_EQ(changed, (std::vector<std::size_t>{1 * 320 + 1, 199 * 320 + 319}));
  EXPECT_EQ(screen[199 * 320 + 319], 0);
}

TEST(DrawStars, TheDepthChoosesTheColour) {
  struct Case {
    std::int16_t z;
    std::uint8_t colour;
  };
  const Case cases[] = {{1, 217},   {49, 217},  {50, 216},  {99, 216},  {100, 215}, {174, 215},
                        {175, 214}, {200, 214}, {249, 214}, {250, 213}, {299, 213}, {300, 212}};
  VirtualPc pc;
  InstalledState<IntroState> intro;
  std::vector<StarPoint> points;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    StarField()[i].z = cases[i].z;
    points.push_back({std::int16_t(10 + 2 * i), 20});
  }
  PlacePoints(StarPoints(), points);
  std::vector<std::uint8_t> screen(kScreenBytes, 0);
  DrawStars(screen);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(screen[20 * 320 + 10 + 2 * i], cases[i].colour) << "depth " << cases[i].z;
}

TEST(MoveStars, TwoNearerAndBackBy200PastTheFront) {
  struct Case {
    std::int16_t before, after;
  };
  const Case cases[] = {{2, 200}, {1, 199}, {3, 1}, {200, 198}, {4, 2}};
  VirtualPc pc;
  InstalledState<IntroState> intro;
  for (std::size_t i = 0; i < std::size(cases); ++i) StarField()[i].z = cases[i].before;
  MoveStars();
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(StarField()[i].z, cases[i].after) << "from " << cases[i].before;

  // From InitStars' depths 1..200, a hundred moves bring every star back to its depth.
  for (int i = 0; i < kStarCount; ++i) StarField()[std::size_t(i)].z = std::int16_t(i + 1);
  for (int n = 0; n < 100; ++n) {
    MoveStars();
    for (const Star& s : StarField()) ASSERT_TRUE(s.z >= 1 && s.z <= 200);
  }
  for (int i = 0; i < kStarCount; ++i) EXPECT_EQ(StarField()[std::size_t(i)].z, i + 1);
}

}  // namespace
}  // namespace klv5
