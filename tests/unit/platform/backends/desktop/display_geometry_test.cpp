// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/desktop/display_geometry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace klv5 {

std::ostream& operator<<(std::ostream& out, const PixelSize& s) { return out << s.width << "x" << s.height; }
std::ostream& operator<<(std::ostream& out, const PixelRect& r) {
  return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}
std::ostream& operator<<(std::ostream& out, const FramePlacement& p) {
  return out << p.destination << " from " << p.prescale << " times";
}

namespace {

TEST(WindowGeometry, EveryModeIsShownAtFourToThree) {
  EXPECT_EQ(ShownSize(720), (PixelSize{720, 540}));  // 9-dot text
  EXPECT_EQ(ShownSize(640), (PixelSize{640, 480}));  // 8-dot text
  EXPECT_EQ(ShownSize(320), (PixelSize{320, 240}));  // mode 13h
  EXPECT_EQ(ShownSize(0), (PixelSize{}));
}

TEST(WindowGeometry, FrameTakesTheLargestFourToThreeRectangleCentredOnBlack) {
  struct Case {
    int frameWidth;
    PixelSize output;
    PixelRect expected;
  };
  const Case cases[] = {
      {720, {1440, 1080}, {0, 0, 1440, 1080}},                                               // twice, exactly
      {720, {1920, 1080}, {240, 0, 1440, 1080}},                                             // bars at the sides
      {720, {1500, 1000}, {83, 0, 1333, 1000}},                                              // the height decides
      {720, {1280, 1024}, {0, 32, 1280, 960}},                                               // the width decides
      {720, {2560, 1440}, {320, 0, 1920, 1440}}, {640, {1920, 1080}, {240, 0, 1440, 1080}},  // every mode the same
      {320, {1920, 1080}, {240, 0, 1440, 1080}}, {320, {320, 240}, {0, 0, 320, 240}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitFrame(c.frameWidth, c.output), c.expected) << c.frameWidth << " in " << c.output;
  }
}

TEST(WindowGeometry, FramesArePrescaledByWholeNumbersThatFitThenScaledSmoothly) {
  struct Case {
    PixelSize frame;
    PixelSize output;
    PixelRect destination;
    PixelSize prescale;
  };
  const Case cases[] = {
      {{720, 400}, {1440, 1080}, {0, 0, 1440, 1080}, {2, 2}},   // 1080 / 400 = 2.7: twice, then smooth
      {{720, 400}, {1280, 1024}, {0, 32, 1280, 960}, {1, 2}},   // 1280 / 720 = 1.8: once across
      {{640, 400}, {1500, 1000}, {83, 0, 1333, 1000}, {2, 2}},  // a window made lower
      {{320, 200}, {1280, 1024}, {0, 32, 1280, 960}, {4, 4}},
      {{320, 200}, {1920, 1080}, {240, 0, 1440, 1080}, {4, 5}},
      {{720, 400}, {600, 450}, {0, 0, 600, 450}, {1, 1}},  // smaller than the frame: never less than once
      {{720, 400}, {0, 0}, {}, {}},
      {{0, 0}, {800, 600}, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceFrame(c.frame, c.output), (FramePlacement{c.destination, c.prescale}))
        << c.frame << " in " << c.output;
  }
}

// A desktop, a frame (9-dot text, 8-dot text, mode 13h) and a --scale (0: none given): the
// window it opens with, how the frame is shown in that window, and how full screen on that
// desktop shows it.
TEST(WindowGeometry, StartWindowAndFullScreenOnEachDesktop) {
  struct Case {
    PixelSize desktop;
    PixelSize frame;
    int scale;
    StartSize window;
    FramePlacement inWindow;
    FramePlacement fullScreen;
  };
  const Case cases[] = {
      // 1280 x 1024: twice a 720-wide frame does not fit, and --scale=2 is reduced to once.
      {{1280, 1024}, {720, 400}, 0, {{720, 540}, 1}, {{0, 0, 720, 540}, {1, 1}}, {{0, 32, 1280, 960}, {1, 2}}},
      {{1280, 1024}, {720, 400}, 2, {{720, 540}, 1}, {{0, 0, 720, 540}, {1, 1}}, {{0, 32, 1280, 960}, {1, 2}}},
      {{1280, 1024}, {720, 400}, 1, {{720, 540}, 1}, {{0, 0, 720, 540}, {1, 1}}, {{0, 32, 1280, 960}, {1, 2}}},
      {{1280, 1024}, {640, 400}, 0, {{1280, 960}, 2}, {{0, 0, 1280, 960}, {2, 2}}, {{0, 32, 1280, 960}, {2, 2}}},
      {{1280, 1024}, {320, 200}, 0, {{640, 480}, 2}, {{0, 0, 640, 480}, {2, 2}}, {{0, 32, 1280, 960}, {4, 4}}},
      {{1280, 1024}, {320, 200}, 4, {{1280, 960}, 4}, {{0, 0, 1280, 960}, {4, 4}}, {{0, 32, 1280, 960}, {4, 4}}},
      {{1280, 1024}, {320, 200}, 5, {{1280, 960}, 4}, {{0, 0, 1280, 960}, {4, 4}}, {{0, 32, 1280, 960}, {4, 4}}},
      // 1920 x 1080.
      {{1920, 1080}, {720, 400}, 0, {{1440, 1080}, 2}, {{0, 0, 1440, 1080}, {2, 2}}, {{240, 0, 1440, 1080}, {2, 2}}},
      {{1920, 1080}, {640, 400}, 3, {{1280, 960}, 2}, {{0, 0, 1280, 960}, {2, 2}}, {{240, 0, 1440, 1080}, {2, 2}}},
      {{1920, 1080}, {320, 200}, 0, {{640, 480}, 2}, {{0, 0, 640, 480}, {2, 2}}, {{240, 0, 1440, 1080}, {4, 5}}},
      // 3840 x 2160: never more than twice unless asked.
      {{3840, 2160}, {720, 400}, 0, {{1440, 1080}, 2}, {{0, 0, 1440, 1080}, {2, 2}}, {{480, 0, 2880, 2160}, {4, 5}}},
      {{3840, 2160}, {720, 400}, 4, {{2880, 2160}, 4}, {{0, 0, 2880, 2160}, {4, 5}}, {{480, 0, 2880, 2160}, {4, 5}}},
      // 640 x 480: not even once fits, so the desktop's own 4:3 size.
      {{640, 480}, {720, 400}, 0, {{640, 480}, 0}, {{0, 0, 640, 480}, {1, 1}}, {{0, 0, 640, 480}, {1, 1}}},
      {{640, 480}, {720, 400}, 1, {{640, 480}, 0}, {{0, 0, 640, 480}, {1, 1}}, {{0, 0, 640, 480}, {1, 1}}},
      // A desktop of unknown size: the scale asked for, or twice.
      {{0, 0}, {720, 400}, 0, {{1440, 1080}, 2}, {{0, 0, 1440, 1080}, {2, 2}}, {}},
      {{0, 0}, {720, 400}, 3, {{2160, 1620}, 3}, {{0, 0, 2160, 1620}, {3, 4}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.frame << " scale " << c.scale << " on " << c.desktop);
    const StartSize window = StartWindowSize(c.frame.width, c.scale, c.desktop);
    EXPECT_EQ(window, c.window) << window.size << " scale " << window.scale;
    EXPECT_EQ(PlaceFrame(c.frame, window.size), c.inWindow);
    EXPECT_EQ(PlaceFrame(c.frame, c.desktop), c.fullScreen);
  }
}

TEST(WindowGeometry, BelowOnceTheLargestFourToThreeRectangleIsUsed) {
  EXPECT_EQ(FitFrame(720, {700, 500}), (PixelRect{17, 0, 666, 500}));   // height decides
  EXPECT_EQ(FitFrame(720, {600, 800}), (PixelRect{0, 175, 600, 450}));  // width decides
  EXPECT_EQ(FitFrame(640, {639, 479}), (PixelRect{0, 0, 638, 479}));
  EXPECT_EQ(FitFrame(720, {0, 0}), (PixelRect{}));
  EXPECT_EQ(FitFrame(0, {800, 600}), (PixelRect{}));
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
  EXPECT_EQ(p.Step(2, 540), 0);   // 0.74 units kept
  EXPECT_EQ(p.Step(2, 540), 1);   // 1.48
  EXPECT_EQ(p.Step(2, 1080), 0);  // a resized window starts afresh: 0.37
  EXPECT_EQ(p.Step(3, 1080), 0);  // 0.92
  EXPECT_EQ(p.Step(1, 1080), 1);  // 1.11
  EXPECT_EQ(p.Step(5, 0), 0);     // no picture, no movement
}

}  // namespace
}  // namespace klv5
