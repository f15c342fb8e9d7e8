// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/window/window_geometry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace klv5 {

std::ostream& operator<<(std::ostream& out, const PixelSize& s) { return out << s.width << "x" << s.height; }
std::ostream& operator<<(std::ostream& out, const PixelRect& r) {
  return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

namespace {

TEST(WindowGeometry, EveryModeIsShownAtFourToThree) {
  EXPECT_EQ(ShownSize(720), (PixelSize{720, 540}));  // 9-dot text
  EXPECT_EQ(ShownSize(640), (PixelSize{640, 480}));  // 8-dot text
  EXPECT_EQ(ShownSize(320), (PixelSize{320, 240}));  // mode 13h
  EXPECT_EQ(ShownSize(0), (PixelSize{}));
}

TEST(WindowGeometry, FrameTakesTheLargestWholeMultipleThatFitsCentredOnBlack) {
  struct Case {
    int frameWidth;
    PixelSize output;
    PixelRect expected;
  };
  const Case cases[] = {
      {720, {1440, 1080}, {0, 0, 1440, 1080}},     // twice, exactly
      {720, {1920, 1080}, {240, 0, 1440, 1080}},   // twice, bars at the sides
      {720, {1500, 1000}, {390, 230, 720, 540}},   // twice is too high: once
      {720, {2560, 1440}, {560, 180, 1440, 1080}}, // three times is too high: twice
      {720, {2160, 1620}, {0, 0, 2160, 1620}},     // three times
      {640, {1920, 1080}, {320, 60, 1280, 960}},
      {320, {1920, 1080}, {320, 60, 1280, 960}},   // mode 13h four times
      {320, {1440, 1080}, {80, 60, 1280, 960}},
      {320, {320, 240}, {0, 0, 320, 240}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitFrame(c.frameWidth, c.output), c.expected) << c.frameWidth << " in " << c.output;
  }
}

TEST(WindowGeometry, BelowOnceTheLargestFourToThreeRectangleIsUsed) {
  EXPECT_EQ(FitFrame(720, {700, 500}), (PixelRect{17, 0, 666, 500}));  // height decides
  EXPECT_EQ(FitFrame(720, {600, 800}), (PixelRect{0, 175, 600, 450}));  // width decides
  EXPECT_EQ(FitFrame(640, {639, 479}), (PixelRect{0, 0, 638, 479}));
  EXPECT_EQ(FitFrame(720, {0, 0}), (PixelRect{}));
  EXPECT_EQ(FitFrame(0, {800, 600}), (PixelRect{}));
}

TEST(WindowGeometry, StartSizeIsTwiceTheFourToThreeSizeWhereItFits) {
  struct Case {
    int frameWidth;
    int scale;
    PixelSize desktop;
    PixelSize expected;
  };
  const Case cases[] = {
      {720, 0, {1920, 1200}, {1440, 1080}},
      {720, 0, {1920, 1080}, {1440, 1080}},  // just fits
      {720, 0, {1280, 1024}, {720, 540}},    // twice does not fit: once
      {720, 0, {640, 480}, {640, 480}},      // not even once: the desktop's 4:3
      {720, 0, {3840, 2160}, {1440, 1080}},  // never more than twice by itself
      {720, 0, {0, 0}, {1440, 1080}},        // an unknown desktop
      {640, 0, {1920, 1080}, {1280, 960}},
      {720, 3, {1280, 1024}, {2160, 1620}},  // --scale=3 is what the user asked for
      {720, 1, {1920, 1200}, {720, 540}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartWindowSize(c.frameWidth, c.scale, c.desktop), c.expected)
        << c.frameWidth << " scale " << c.scale << " on " << c.desktop;
  }
}

TEST(PointerScaler, TheShownHeightIsTwoHundredUnits) {
  PointerScaler p;
  EXPECT_EQ(p.Step(1080, 1080), 200);
  EXPECT_EQ(p.Step(-1080, 1080), -200);
  EXPECT_EQ(p.Step(130, 1080), 24);  // three text rows of 43.2 pixels
  EXPECT_EQ(p.Step(-130, 1080), -24);
  EXPECT_EQ(p.Step(27, 540), 10);
}

TEST(PointerScaler, SlowMovementsAddUpAndCancelOut) {
  PointerScaler p;
  int total = 0;
  for (int i = 0; i < 27; ++i) {
    const int units = p.Step(1, 540);  // 0.37 units a pixel
    EXPECT_TRUE(units == 0 || units == 1) << units;
    total += units;
  }
  EXPECT_EQ(total, 10);
  // Back and forth by a pixel never drifts.
  for (int i = 0; i < 100; ++i) total += p.Step(1, 540) + p.Step(-1, 540);
  EXPECT_EQ(total, 10);
  for (int i = 0; i < 27; ++i) total += p.Step(-1, 540);
  EXPECT_EQ(total, 0);
}

TEST(PointerScaler, ANewPictureHeightDropsTheFraction) {
  PointerScaler p;
  EXPECT_EQ(p.Step(2, 540), 0);  // 0.74 units kept
  EXPECT_EQ(p.Step(2, 540), 1);  // 1.48
  EXPECT_EQ(p.Step(2, 1080), 0); // a resized window starts afresh: 0.37
  EXPECT_EQ(p.Step(3, 1080), 0); // 0.92
  EXPECT_EQ(p.Step(1, 1080), 1); // 1.11
  EXPECT_EQ(p.Step(5, 0), 0);    // no picture, no movement
}

}  // namespace
}  // namespace klv5
