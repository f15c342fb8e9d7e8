// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/starter/starter_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "tools/starter/starter_font.h"

namespace klv5 {
namespace {

// A colour from VGA components (0..63), scaled so that rounding to six bits gives them back.
std::uint32_t Vga(int r, int g, int b) {
  auto up = [](int v) { return std::uint32_t(std::clamp(v, 0, 63) * 255 / 63); };
  return up(r) << 16 | up(g) << 8 | up(b);
}

FrameImage Blank(int width, int height) {
  FrameImage img;
  img.width = width;
  img.height = height;
  img.pixels.assign(std::size_t(width) * std::size_t(height), 0);
  return img;
}

void Put(FrameImage& img, int x, int y, std::uint32_t rgb) {
  if (x >= 0 && y >= 0 && x < img.width && y < img.height) img.pixels[std::size_t(y * img.width + x)] = rgb;
}

// `text` in the starter font, each font dot `scale` pixels square, through `colour(dy)` where
// dy runs over the text's height.
template <typename Colour>
void Write(FrameImage& img, const Font8x16& font, std::string_view text, int x0, int y0, int scale, Colour colour) {
  for (std::size_t i = 0; i < text.size(); ++i)
    for (int row = 0; row < 16; ++row)
      for (int col = 0; col < 8; ++col) {
        if (!(font[std::size_t(std::uint8_t(text[i])) * 16 + std::size_t(row)] & (0x80 >> col))) continue;
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx)
            Put(img, x0 + (int(i) * 6 + col) * scale + dx, y0 + row * scale + dy, colour(row * scale + dy));
      }
}

}  // namespace

// The intro fades every colour that is not clearly blue to black, so the sky and the title
// (blue) make the final image and the warm grid and moon go. Rows 165-166 hold a blue rule
// and everything below it stays black: the reader clears the bottom right corner.
FrameImage StarterIntroPicture() {
  FrameImage img = Blank(320, 200);
  const Font8x16 font = StarterFont();
  for (int y = 0; y < 110; ++y)
    for (int x = 0; x < 320; ++x) Put(img, x, y, Vga(2, 2 + y / 16, 10 + y * 40 / 110));
  // Stars: a fixed scatter from a small linear congruential sequence.
  std::uint32_t seed = 12345;
  for (int i = 0; i < 90; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int x = int(seed >> 8) % 320, y = int(seed >> 20) % 100;
    Put(img, x, y, Vga(40, 44, 63));
  }
  // The moon, warm, above the horizon.
  for (int y = 0; y < 110; ++y)
    for (int x = 0; x < 320; ++x) {
      const double d = std::hypot(x - 272.0, y - 80.0);
      if (d < 26) Put(img, x, y, Vga(63, 44 - int(d / 2), 20));
    }
  // The plain: lines that run to a vanishing point and rows that crowd towards the horizon.
  for (int y = 110; y < 165; ++y) {
    const double depth = (y - 109) / 55.0;  // 0 at the horizon, 1 at the front
    for (int x = 0; x < 320; ++x) {
      const double u = (x - 160) / (depth * 20.0);
      const bool line = std::abs(u - std::round(u)) < 0.04 / depth + 0.02;
      const double z = 1.0 / depth;
      const bool row = std::abs(z * 3 - std::round(z * 3)) < 0.08 * z;
      Put(img, x, y, line || row ? Vga(40 + int(depth * 20), 8, 40) : Vga(6, 0, 10));
    }
  }
  for (int x = 0; x < 320; ++x) {
    Put(img, x, 165, Vga(10, 20, 63));
    Put(img, x, 166, Vga(4, 10, 50));
  }
  Write(img, font, "ISSUE 1", 8, 172, 1, [](int dy) { return Vga(16 + dy, 24 + dy, 63); });
  Write(img, font, "THE STARTER", 16, 20, 3, [](int dy) { return Vga(20 + dy / 2, 30 + dy / 3, 63); });
  return img;
}

FrameImage StarterLogo() {
  FrameImage img = Blank(160, 61);
  const Font8x16 font = StarterFont();
  for (int y = 0; y < 61; ++y) {
    const std::uint32_t band = y < 2 || y > 58 ? Vga(30, 40, 63) : 0;
    for (int x = 0; x < 160; ++x) Put(img, x, y, band);
  }
  Write(img, font, "my mag", 26, 4, 3,
        [](int dy) { return dy < 24 ? Vga(63, 40 + dy, 10 + dy) : Vga(63 - (dy - 24) * 2, 20, 50); });
  return img;
}

}  // namespace klv5
