// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc/default_palettes.h"

namespace klv5 {
namespace {

std::array<std::uint8_t, 192> MakeEga() {
  std::array<std::uint8_t, 192> dac{};
  for (int i = 0; i < 64; ++i) {
    // Bits 0-2 are the 2/3 intensity of blue, green, red; bits 3-5 their 1/3 intensity.
    const int b = ((i & 1) ? 42 : 0) + ((i & 8) ? 21 : 0);
    const int g = ((i & 2) ? 42 : 0) + ((i & 16) ? 21 : 0);
    const int r = ((i & 4) ? 42 : 0) + ((i & 32) ? 21 : 0);
    dac[i * 3 + 0] = std::uint8_t(r);
    dac[i * 3 + 1] = std::uint8_t(g);
    dac[i * 3 + 2] = std::uint8_t(b);
  }
  return dac;
}

std::array<std::uint8_t, 768> MakeVga() {
  std::array<std::uint8_t, 768> dac{};
  int n = 0;
  auto put = [&](int r, int g, int b) {
    dac[n * 3 + 0] = std::uint8_t(r);
    dac[n * 3 + 1] = std::uint8_t(g);
    dac[n * 3 + 2] = std::uint8_t(b);
    ++n;
  };
  // 0-15: the CGA colours, as in the text modes (brown has its half-strength green).
  static constexpr int kCga[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  const auto ega = MakeEga();
  for (int c : kCga) put(ega[c * 3], ega[c * 3 + 1], ega[c * 3 + 2]);
  // 16-31: a grey ramp.
  static constexpr int kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int v : kGreys) put(v, v, v);
  // 32-247: three intensities, each at three saturations, each a ring of 24 hues going
  // blue, magenta, red, yellow, green, cyan and back; five levels from the ring's low to high.
  static constexpr int kLevels[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}, {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28},
      {20, 22, 24, 26, 28}, {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
  };
  for (const auto& lv : kLevels) {
    const int lo = lv[0], hi = lv[4];
    put(lo, lo, hi);
    for (int s = 1; s <= 4; ++s) put(lv[s], lo, hi);  // red rises: to magenta
    for (int s = 3; s >= 0; --s) put(hi, lo, lv[s]);  // blue falls: to red
    for (int s = 1; s <= 4; ++s) put(hi, lv[s], lo);  // green rises: to yellow
    for (int s = 3; s >= 0; --s) put(lv[s], hi, lo);  // red falls: to green
    for (int s = 1; s <= 4; ++s) put(lo, hi, lv[s]);  // blue rises: to cyan
    for (int s = 3; s >= 1; --s) put(lo, lv[s], hi);  // green falls: back towards blue
  }
  // 248-255 stay black.
  return dac;
}

}  // namespace

const std::array<std::uint8_t, 192>& EgaDacColours() {
  static const auto kEga = MakeEga();
  return kEga;
}

const std::array<std::uint8_t, 768>& StandardVgaDacColours() {
  static const auto kVga = MakeVga();
  return kVga;
}

}  // namespace klv5
