// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "platform/render/cp437.h"
#include "platform/render/glyph_match.h"
#include "platform/pc/rom_font.h"
#include "platform/pc/video_bios.h"

namespace klv5 {
namespace {

using Glyph = std::array<std::uint8_t, 16>;

// Checks that a 16-byte glyph is matched to the Unicode character nearest in shape, in two
// repertoires, and that a GlyphTable keeps up with the font in the video state. Glyphs are copied
// from the ROM font or drawn by small helpers, one byte a scan line with the leftmost dot in the
// high bit. The table test changes the font through mode sets and a user font, and calls Follow
// after each change before it reads the table.
Glyph Rom(int code) {
  Glyph g;
  std::memcpy(g.data(), &kRomFont8x16[std::size_t(code) * 16], 16);
  return g;
}

// Fills rows top to bottom - 1 and leaves the others empty: Lines(10, 16, 0xFF) sets rows 10 to
// 15, six of 16, which is three eighths.
Glyph Lines(int top, int bottom, std::uint8_t bits) {
  Glyph g{};
  for (int y = top; y < bottom; ++y) g[std::size_t(y)] = bits;
  return g;
}

Glyph Alternate(std::uint8_t even, std::uint8_t odd) {
  Glyph g;
  for (int y = 0; y < 16; ++y) g[std::size_t(y)] = y % 2 ? odd : even;
  return g;
}

// These three codes have the same empty picture, so a match by shape cannot tell them apart and
// answers with a plain space.
bool Blank(int code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

TEST(GlyphMatch, EveryRomGlyphIsItsOwnCharacter) {
  for (int code = 0; code < 256; ++code) {
    const char32_t want = Blank(code) ? U' ' : Cp437ToUnicode(std::uint8_t(code));
    for (GlyphRepertoire r : {GlyphRepertoire::BlockElements, GlyphRepertoire::Cp437}) {
      EXPECT_EQ(NearestCharacter(Rom(code).data(), r), want) << "code " << code;
    }
  }
}

TEST(GlyphMatch, GlyphsOfOtherShapes) {
  Glyph aPlus = Rom('A');
  aPlus[15] = 0x80;
  Glyph nearlyFull = Lines(0, 16, 0xFF);
  nearlyFull[9] = 0xFB;
  Glyph oneDot{};
  oneDot[6] = 0x10;
  Glyph rightHalf = Lines(0, 16, 0x0F);
  rightHalf[3] = 0x0E;
  struct Case {
    const char* what;
    Glyph glyph;
    char32_t blocks;  // with Unicode's block elements
    char32_t cp437;   // with code page 437 only (0: no single nearest)
  };
  const Case cases[] = {
      {"upper half of 8 lines", Lines(0, 8, 0xFF), 0x2580, 0x2580},
      {"lower half of 8 lines", Lines(8, 16, 0xFF), 0x2584, 0x2584},
      {"lower three eighths", Lines(10, 16, 0xFF), 0x2583, 0x2584},
      {"left three eighths", Lines(0, 16, 0xE0), 0x258D, 0x258C},
      {"left quarter", Lines(0, 16, 0xC0), 0x258E, 0},  // code page 437 has no thin bar
      {"right half less a dot", rightHalf, 0x2590, 0x2590},
      {"upper left quadrant", Lines(0, 8, 0xF0), 0x2598, 0},  // as near ▀ as ▌ in code page 437
      {"checkerboard of the other phase", Alternate(0xAA, 0x55), 0x2592, 0x2592},
      {"sparse dither", Alternate(0x88, 0x22), 0x2591, 0x2591},
      {"dense dither", Alternate(0xEE, 0xBB), 0x2593, 0x2593},
      {"full less a dot", nearlyFull, 0x2588, 0x2588},
      {"one dot", oneDot, U' ', U' '},
      {"an A with a dot more", aPlus, U'A', U'A'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestCharacter(c.glyph.data(), GlyphRepertoire::BlockElements), c.blocks) << c.what;
    // A quarter bar's 32 dots are as far from a space as from the left half, so no answer is
    // demanded there.
    if (c.cp437 != 0) {
      EXPECT_EQ(NearestCharacter(c.glyph.data(), GlyphRepertoire::Cp437), c.cp437) << c.what;
    }
  }
}

TEST(GlyphMatch, TableFollowsTheLoadedFont) {
  auto vga = std::make_unique<VgaState>();
  SetVideoMode(*vga, 0x03);
  GlyphTable table;
  table.Follow(*vga);
  for (int code = 0; code < 256; ++code) EXPECT_EQ(table[std::uint8_t(code)], Cp437ToUnicode(std::uint8_t(code)));

  // A user font holding each ROM glyph one code lower: every code shows as the next one.
  std::array<std::uint8_t, 4096> shifted;
  for (int code = 0; code < 256; ++code) {
    // Code 40h gets the picture of 41h and shows as A; the modulo gives code FFh the picture of
    // 00h.
    std::memcpy(&shifted[std::size_t(code) * 16], &kRomFont8x16[std::size_t((code + 1) % 256) * 16], 16);
  }
  LoadUserFont(*vga, shifted.data(), 16, 0, 256, 0);
  table.Follow(*vga);
  for (int code = 0; code < 256; ++code) {
    const int next = (code + 1) % 256;
    // A blank is a blank: code FFh keeps its own (no-break) one.
    char32_t want = Blank(next) ? U' ' : Cp437ToUnicode(std::uint8_t(next));
    // Code 1Fh gets the blank of 20h but is no blank itself, so a space is expected; FFh gets the
    // blank of 00h and keeps its own character.
    if (Blank(next) && Blank(code)) want = Cp437ToUnicode(std::uint8_t(code));
    EXPECT_EQ(table[std::uint8_t(code)], want) << "code " << code;
  }

  // A mode set brings the ROM font back, and the table with it.
  SetVideoMode(*vga, 0x03);
  table.Follow(*vga);
  for (int code = 0; code < 256; ++code) EXPECT_EQ(table[std::uint8_t(code)], Cp437ToUnicode(std::uint8_t(code)));
}

}  // namespace
}  // namespace klv5
