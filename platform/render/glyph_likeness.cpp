// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/render/glyph_likeness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pc/rom_font.h"

namespace klv5 {
namespace {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphLines = 16;
// The glyph sits in a margin of blank pixels, room for the blur and a pixel of shift.
constexpr int kMargin = 2;
constexpr int kWidth = kGlyphWidth + 2 * kMargin;
constexpr int kHeight = kGlyphLines + 2 * kMargin;
constexpr int kPixels = kWidth * kHeight;

// What a pixel of shift costs in likeness: an aligned drawing wins over a shifted one.
constexpr double kShiftCost = 0.02;
// How much nearer than the own ROM glyph a block shape may be, or another ROM glyph, before
// the glyph counts as a picture (a bar cell) or as another character.
constexpr double kShapeLead = 0.05;
constexpr double kOtherGlyphLead = 0.25;

// A glyph blurred with 1-2-1 across and down (each pixel 0..16), and its sums.
struct Blurred {
  std::array<std::int32_t, kPixels> v{};
  std::int64_t sum = 0;
  std::int64_t sumOfSquares = 0;
};

Blurred Blur(const std::uint8_t* glyph, int dx, int dy) {
  std::array<std::int32_t, kPixels> ink{};
  for (int y = 0; y < kGlyphLines; ++y) {
    for (int x = 0; x < kGlyphWidth; ++x) {
      if (glyph[y] & (0x80u >> x)) ink[std::size_t((y + kMargin + dy) * kWidth + x + kMargin + dx)] = 1;
    }
  }
  auto at = [](const std::array<std::int32_t, kPixels>& a, int x, int y) {
    return x < 0 || x >= kWidth || y < 0 || y >= kHeight ? 0 : a[std::size_t(y * kWidth + x)];
  };
  std::array<std::int32_t, kPixels> across{};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      across[std::size_t(y * kWidth + x)] = at(ink, x - 1, y) + 2 * at(ink, x, y) + at(ink, x + 1, y);
    }
  }
  Blurred b;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::int32_t value = at(across, x, y - 1) + 2 * at(across, x, y) + at(across, x, y + 1);
      b.v[std::size_t(y * kWidth + x)] = value;
      b.sum += value;
      b.sumOfSquares += std::int64_t(value) * value;
    }
  }
  return b;
}

double Correlation(const Blurred& a, const Blurred& b) {
  const double n = kPixels;
  const double varianceA = double(a.sumOfSquares) - double(a.sum) * double(a.sum) / n;
  const double varianceB = double(b.sumOfSquares) - double(b.sum) * double(b.sum) / n;
  if (varianceA <= 0 || varianceB <= 0) return 0;
  std::int64_t dot = 0;
  for (int i = 0; i < kPixels; ++i) dot += std::int64_t(a.v[std::size_t(i)]) * b.v[std::size_t(i)];
  return (double(dot) - double(a.sum) * double(b.sum) / n) / std::sqrt(varianceA * varianceB);
}

// The best correlation of `glyph`, moved by up to a pixel each way, with `other`.
double ShiftedLikeness(const std::uint8_t* glyph, const Blurred& other) {
  double best = -1;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const double likeness = Correlation(Blur(glyph, dx, dy), other) - kShiftCost * (std::abs(dx) + std::abs(dy));
      if (likeness > best) best = likeness;
    }
  }
  return best;
}

using Bitmap = std::array<std::uint8_t, kGlyphLines>;

// The shapes a picture glyph is made of: blocks of three to five eighths from each side, the
// quadrant combinations (with the halves and the full block) and the shades. Blocks of six
// eighths or more are left out: blurred, they look like the box that a letter fills.
std::vector<Bitmap> BlockShapes() {
  std::vector<Bitmap> shapes;
  for (int eighths = 3; eighths <= 5; ++eighths) {
    Bitmap lower{}, upper{}, left{}, right{};
    for (int y = 0; y < kGlyphLines; ++y) {
      if (y >= kGlyphLines - 2 * eighths) lower[std::size_t(y)] = 0xFF;
      if (y < 2 * eighths) upper[std::size_t(y)] = 0xFF;
      left[std::size_t(y)] = std::uint8_t(0xFF00u >> eighths);
      right[std::size_t(y)] = std::uint8_t(0xFFu >> (8 - eighths));
    }
    shapes.insert(shapes.end(), {lower, upper, left, right});
  }
  for (int quadrants = 1; quadrants < 16; ++quadrants) {  // bits: upper left, upper right, lower left, lower right
    Bitmap b{};
    for (int y = 0; y < kGlyphLines; ++y) {
      const int shift = y < kGlyphLines / 2 ? 0 : 2;
      b[std::size_t(y)] = std::uint8_t(((quadrants >> shift) & 1 ? 0xF0 : 0) | ((quadrants >> shift) & 2 ? 0x0F : 0));
    }
    shapes.push_back(b);
  }
  for (int code : {0xB0, 0xB1, 0xB2}) {
    Bitmap b;
    std::memcpy(b.data(), &kRomFont8x16[std::size_t(code) * kGlyphLines], kGlyphLines);
    shapes.push_back(b);
  }
  return shapes;
}

struct References {
  std::array<Blurred, 256> rom;
  std::vector<Blurred> shapes;
};

const References& Refs() {
  static const References refs = [] {
    References r;
    for (int code = 0; code < 256; ++code)
      r.rom[std::size_t(code)] = Blur(&kRomFont8x16[std::size_t(code) * kGlyphLines], 0, 0);
    for (const Bitmap& shape : BlockShapes()) r.shapes.push_back(Blur(shape.data(), 0, 0));
    return r;
  }();
  return refs;
}

const std::uint8_t* RomGlyph(int code) { return &kRomFont8x16[std::size_t(code) * kGlyphLines]; }

}  // namespace

double GlyphLikeness(const std::uint8_t* a, const std::uint8_t* b) { return ShiftedLikeness(a, Blur(b, 0, 0)); }

bool DrawsCharacter(const std::uint8_t* glyph, std::uint8_t code) {
  if (std::memcmp(glyph, RomGlyph(code), kGlyphLines) == 0) return true;
  const References& refs = Refs();
  const double own = ShiftedLikeness(glyph, refs.rom[code]);
  if (own < kLikeEnough) return false;
  const Blurred plain = Blur(glyph, 0, 0);
  for (const Blurred& shape : refs.shapes) {
    if (Correlation(plain, shape) > own + kShapeLead) return false;
  }
  for (int other = 0; other < 256; ++other) {
    if (other == code || std::memcmp(RomGlyph(other), RomGlyph(code), kGlyphLines) == 0) continue;
    if (Correlation(plain, refs.rom[std::size_t(other)]) > own + kOtherGlyphLead) return false;
  }
  return true;
}

std::optional<std::uint8_t> DrawnCode(const std::uint8_t* glyph, std::uint8_t code) {
  if (DrawsCharacter(glyph, code)) return code;
  // Another character only when the glyph is clearly more like it than like any block shape:
  // a picture of blocks is nearer to some solid ROM glyph (a smiley, a shade) as well.
  const References& refs = Refs();
  const Blurred plain = Blur(glyph, 0, 0);
  double best = kLikeEnough;
  for (const Blurred& shape : refs.shapes) best = std::max(best, Correlation(plain, shape) + kShapeLead);
  int nearest = -1;
  for (int other = 0; other < 256; ++other) {
    const double likeness = Correlation(plain, refs.rom[std::size_t(other)]);
    if (other != code && likeness > best) {
      best = likeness;
      nearest = other;
    }
  }
  if (nearest >= 0 && DrawsCharacter(glyph, std::uint8_t(nearest))) return std::uint8_t(nearest);
  return std::nullopt;
}

}  // namespace klv5
