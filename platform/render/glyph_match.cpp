// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/render/glyph_match.h"

#include <bit>
#include <cstring>
#include <vector>

#include "platform/pc/rom_font.h"
#include "platform/render/cp437.h"
#include "platform/render/glyph_likeness.h"

namespace klv5 {
namespace {

// Turns 8 x 16 glyphs into Unicode characters, trying the strictest test first: bytes equal to a
// ROM glyph, then DrawnCode's judgement of what the glyph draws, and last the candidate with the
// lowest difference score. The candidate lists are built on first use and shared by later calls.
// GlyphTable sits on top: it holds its own copy of the font and sends only the codes whose bytes
// changed through ShownCharacter, so a display can call Follow again and again at little cost.
constexpr int kZoneColumns = 4;  // zones of 2 x 2 pixels
constexpr int kZoneRows = kMatchLines / 2;
constexpr int kZones = kZoneColumns * kZoneRows;
// Zone ink counts more than single pixels, so that a dither is nearest to its shade.
constexpr int kZoneWeight = 4;

using Bitmap = std::array<std::uint8_t, kMatchLines>;

struct Candidate {
  char32_t ch;
  Bitmap bits;
  std::array<std::uint8_t, kZones> zones;  // lit pixels of each zone, 0..4
};

// Reads 16 bytes at `bits` and counts ink per zone, row by row. The mask moves two pixels right a
// zone (C0h, 30h, 0Ch, 03h), so two lines of F0h give 4, 4, 0, 0.
std::array<std::uint8_t, kZones> Zones(const std::uint8_t* bits) {
  std::array<std::uint8_t, kZones> z{};
  for (int zr = 0; zr < kZoneRows; ++zr) {
    for (int zc = 0; zc < kZoneColumns; ++zc) {
      const unsigned mask = 0xC0u >> (2 * zc);
      z[std::size_t(zr * kZoneColumns + zc)] =
          std::uint8_t(std::popcount(unsigned(bits[2 * zr] & mask)) + std::popcount(unsigned(bits[2 * zr + 1] & mask)));
    }
  }
  return z;
}

Candidate Make(char32_t ch, const Bitmap& bits) { return {ch, bits, Zones(bits.data())}; }

// Lines top..bottom-1 with the pixel mask `row`.
Bitmap Block(int top, int bottom, std::uint8_t row) {
  Bitmap b{};
  for (int y = top; y < bottom; ++y) b[std::size_t(y)] = row;
  return b;
}

Bitmap Quadrants(bool upperLeft, bool upperRight, bool lowerLeft, bool lowerRight) {
  Bitmap b{};
  for (int y = 0; y < kMatchLines; ++y) {
    const bool upper = y < kMatchLines / 2;
    b[std::size_t(y)] =
        std::uint8_t(((upper ? upperLeft : lowerLeft) ? 0xF0 : 0) | ((upper ? upperRight : lowerRight) ? 0x0F : 0));
  }
  return b;
}

// The order matters, because NearestCharacter keeps the first of equal scores: the ROM glyphs come
// first, in code order, so a code page 437 character wins a tie against a block element. Shapes
// may occur twice (U+2584 is added as the lower half and again as four lower eighths); the repeat
// ties and changes nothing.
std::vector<Candidate> MakeCandidates(GlyphRepertoire repertoire) {
  std::vector<Candidate> out;
  for (int code = 0; code < 256; ++code) {
    Bitmap bits;
    std::memcpy(bits.data(), &kRomFont8x16[std::size_t(code) * 16], kMatchLines);
    out.push_back(Make(Cp437ToUnicode(std::uint8_t(code)), bits));
  }
  // The halves drawn to the line: the ROM's upper and lower halves are 7 and 9 lines.
  out.push_back(Make(0x2580, Block(0, kMatchLines / 2, 0xFF)));
  out.push_back(Make(0x2584, Block(kMatchLines / 2, kMatchLines, 0xFF)));
  if (repertoire == GlyphRepertoire::Cp437) return out;
  // Lower eighths (U+2581..2587), the upper eighth (U+2594).
  for (int k = 1; k <= 7; ++k) out.push_back(Make(char32_t(0x2580 + k), Block(kMatchLines - 2 * k, kMatchLines, 0xFF)));
  out.push_back(Make(0x2594, Block(0, 2, 0xFF)));
  // Left eighths: U+2589 is 7/8 down to U+258F 1/8; the right eighth (U+2595).
  for (int k = 7; k >= 1; --k)
    out.push_back(Make(char32_t(0x2589 + 7 - k), Block(0, kMatchLines, std::uint8_t(0xFF00 >> k))));
  out.push_back(Make(0x2595, Block(0, kMatchLines, 0x01)));
  // Quadrants, U+2596..259F.
  out.push_back(Make(0x2596, Quadrants(false, false, true, false)));
  out.push_back(Make(0x2597, Quadrants(false, false, false, true)));
  out.push_back(Make(0x2598, Quadrants(true, false, false, false)));
  out.push_back(Make(0x2599, Quadrants(true, false, true, true)));
  out.push_back(Make(0x259A, Quadrants(true, false, false, true)));
  out.push_back(Make(0x259B, Quadrants(true, true, true, false)));
  out.push_back(Make(0x259C, Quadrants(true, true, false, true)));
  out.push_back(Make(0x259D, Quadrants(false, true, false, false)));
  out.push_back(Make(0x259E, Quadrants(false, true, true, false)));
  out.push_back(Make(0x259F, Quadrants(false, true, true, true)));
  return out;
}

// Both lists are built on the first call, whichever repertoire it asks for, and live until the
// program ends, so the reference stays valid.
const std::vector<Candidate>& Candidates(GlyphRepertoire repertoire) {
  static const std::vector<Candidate> cp437 = MakeCandidates(GlyphRepertoire::Cp437);
  static const std::vector<Candidate> blocks = MakeCandidates(GlyphRepertoire::BlockElements);
  return repertoire == GlyphRepertoire::Cp437 ? cp437 : blocks;
}

}  // namespace

char32_t NearestCharacter(const std::uint8_t* glyph, GlyphRepertoire repertoire) {
  // An equal ROM glyph would also score 0 below and be the first to do so; this loop gives the
  // same answer without the scoring.
  for (int code = 0; code < 256; ++code) {
    if (std::memcmp(glyph, &kRomFont8x16[std::size_t(code) * 16], kMatchLines) == 0)
      return Cp437ToUnicode(std::uint8_t(code));
  }
  const auto zones = Zones(glyph);
  char32_t best = U' ';
  // Above any possible score (32 zones x 4 pixels x weight 4, plus 128 pixels, is 640), so the
  // first candidate always replaces the space.
  int bestScore = 1 << 30;
  for (const Candidate& c : Candidates(repertoire)) {
    int score = 0;
    for (int z = 0; z < kZones; ++z) {
      const int d = int(zones[std::size_t(z)]) - int(c.zones[std::size_t(z)]);
      score += kZoneWeight * (d < 0 ? -d : d);
    }
    // Single pixels separate shapes whose zones hold equal ink. A checkerboard against the same
    // one shifted by a pixel scores 0 for zones and 128 here; against a blank cell it scores 256 +
    // 64 = 320, so the checkerboard stays nearer.
    for (int y = 0; y < kMatchLines; ++y) score += std::popcount(unsigned(glyph[y] ^ c.bits[std::size_t(y)]));
    if (score < bestScore) {
      bestScore = score;
      best = c.ch;
    }
  }
  return best;
}

// The own code is tested before the others because two codes may share one bitmap, and the lowest
// code would otherwise win.
char32_t ShownCharacter(const std::uint8_t* glyph, std::uint8_t code, GlyphRepertoire repertoire) {
  if (std::memcmp(glyph, &kRomFont8x16[std::size_t(code) * 16], kMatchLines) == 0) return Cp437ToUnicode(code);
  for (int other = 0; other < 256; ++other) {
    if (std::memcmp(glyph, &kRomFont8x16[std::size_t(other) * 16], kMatchLines) == 0)
      return Cp437ToUnicode(std::uint8_t(other));
  }
  if (const auto drawn = DrawnCode(glyph, code)) return Cp437ToUnicode(*drawn);
  return NearestCharacter(glyph, repertoire);
}

// Starts as if the ROM font were loaded, with the copy and the characters in step, so the first
// Follow matches only the glyphs that differ from the ROM's.
GlyphTable::GlyphTable(GlyphRepertoire repertoire) : repertoire_(repertoire) {
  std::memcpy(font_.data(), kRomFont8x16.data(), font_.size());
  for (int code = 0; code < 256; ++code) chars_[std::size_t(code)] = Cp437ToUnicode(std::uint8_t(code));
}

void GlyphTable::Follow(const VgaState& vga) {
  for (int code = 0; code < 256; ++code) {
    const std::uint8_t* glyph = vga.Glyph(std::uint8_t(code));
    std::uint8_t* known = &font_[std::size_t(code) * kMatchLines];
    if (std::memcmp(glyph, known, kMatchLines) == 0) continue;
    // Recording the new bytes is what lets the next call skip this glyph; font_ and chars_ must
    // change together.
    std::memcpy(known, glyph, kMatchLines);
    chars_[std::size_t(code)] = ShownCharacter(glyph, std::uint8_t(code), repertoire_);
  }
}

}  // namespace klv5
