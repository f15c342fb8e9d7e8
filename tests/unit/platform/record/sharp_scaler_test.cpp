// SPDX-License-Identifier: GPL-2.0-or-later
// The recording's picture: the window's whole-number enlargement, then linear filtering the
// rest of the way, centred on black.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/record/sharp_scaler.h"

namespace klv5 {
namespace {

FrameImage Frame(int width, int height, std::uint32_t (*colour)(int x, int y)) {
  FrameImage f;
  f.width = width;
  f.height = height;
  f.pixels.resize(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) f.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = colour(x, y);
  return f;
}

std::vector<std::uint32_t> Scale(const FrameImage& frame, int width, int height) {
  std::vector<std::uint32_t> out(std::size_t(width) * std::size_t(height), 0xDEADBEEF);
  SharpScaler(width, height).Scale(frame, reinterpret_cast<std::uint8_t*>(out.data()), width * 4);
  return out;
}

std::uint32_t Grey(int v) { return std::uint32_t(v) * 0x010101u; }

// A 720-dot text frame fills 1440 columns two by two: every column is its source column's
// colour, unblended, however the rows are filtered.
TEST(SharpScaler, WholeNumberEnlargementKeepsEveryColumnSharp) {
  const FrameImage f = Frame(720, 400, [](int x, int) { return Grey(x % 256) ^ std::uint32_t(x / 256) << 16; });
  const auto out = Scale(f, 1440, 1080);
  for (int y = 0; y < 1080; y += 7)
    for (int x = 0; x < 1440; ++x)
      ASSERT_EQ(out[std::size_t(y) * 1440 + std::size_t(x)], f.At(x / 2, 0)) << x << "," << y;
}

// Down the rows of a mode 13h frame (enlarged 5 times to 1000 rows, then smoothly to 1080),
// a gradient of one grey a row stays a gradient: from the first row's grey to the last's,
// never falling back, never jumping a grey.
TEST(SharpScaler, TheRestOfTheWayIsSmoothBetweenNeighbours) {
  const FrameImage f = Frame(320, 200, [](int, int y) { return Grey(y); });
  const auto out = Scale(f, 1440, 1080);
  int before = 0;
  for (int y = 0; y < 1080; ++y) {
    const std::uint32_t p = out[std::size_t(y) * 1440 + 700];
    ASSERT_EQ(p, Grey(int(p & 0xFF))) << y;  // the three channels alike
    const int v = int(p & 0xFF);
    ASSERT_GE(v, before) << y;
    ASSERT_LE(v - before, 1) << y;
    before = v;
    for (int x = 0; x < 1440; x += 97) ASSERT_EQ(out[std::size_t(y) * 1440 + std::size_t(x)], p) << x << "," << y;
  }
  EXPECT_EQ(out[700], Grey(0));
  EXPECT_EQ(out[1079 * 1440 + 700], Grey(199));

  // A black top half over a white bottom half: the edge is blended over one or two output
  // rows, no more (the enlarged picture is filtered, not the 200 rows).
  const FrameImage edge = Frame(320, 200, [](int, int y) { return y < 100 ? 0u : 0xFFFFFFu; });
  const auto sharp = Scale(edge, 1440, 1080);
  int between = 0;
  for (int y = 0; y < 1080; ++y) {
    const std::uint32_t p = sharp[std::size_t(y) * 1440 + 5];
    if (p != 0 && p != 0xFFFFFFu) ++between;
  }
  EXPECT_GE(between, 1);
  EXPECT_LE(between, 2);
}

// An output wider than 4:3 has the picture in its middle and black at the sides.
TEST(SharpScaler, AWideOutputHasBlackBars) {
  const FrameImage f = Frame(640, 400, [](int, int) { return 0xFFFFFFu; });
  const auto out = Scale(f, 1920, 1080);
  for (int y = 0; y < 1080; y += 9)
    for (int x = 0; x < 1920; ++x)
      ASSERT_EQ(out[std::size_t(y) * 1920 + std::size_t(x)], x >= 240 && x < 1680 ? 0xFFFFFFu : 0u) << x << "," << y;
}

}  // namespace
}  // namespace klv5
