// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/rom_font.h"
#include "platform/pc/video_bios.h"
#include "platform/render/cp437.h"
#include "platform/render/glyph_likeness.h"
#include "platform/render/glyph_match.h"
#include "tools/formats/psf_font.h"

namespace klv5 {
namespace {

using Glyph = std::array<std::uint8_t, 16>;

Glyph Rom(int code) {
  Glyph g;
  std::memcpy(g.data(), &kRomFont8x16[std::size_t(code) * 16], 16);
  return g;
}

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

bool Blank(int code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

Glyph Drawn(const char* const (&rows)[16]) {
  Glyph g{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (rows[y][x] == '#') g[std::size_t(y)] |= std::uint8_t(0x80 >> x);
    }
  }
  return g;
}

// The cells of the position bar as the sample issue's Ansi/2 font draws them.
const char* const kBarBead[16] = {"........", ".######.", "########", "##.#####", "#.######", "########",
                                  "########", "########", "########", "########", "########", "#######.",
                                  "######..", ".######.", "........", "........"};
const char* const kBarTrack[16] = {"........", "........", "........", "........", "........", "........",
                                   "........", ".#.#.#.#", "#.#.#.#.", "........", "........", "........",
                                   "........", "........", "........", "........"};

Glyph Down(const Glyph& g) {
  Glyph d{};
  for (int y = 1; y < 16; ++y) d[std::size_t(y)] = g[std::size_t(y - 1)];
  return d;
}
Glyph Right(Glyph g) {
  for (auto& line : g) line = std::uint8_t(line >> 1);
  return g;
}
Glyph Thin(Glyph g) {  // each run of pixels across kept as its first pixel: strokes of one pixel
  for (auto& line : g) line = std::uint8_t(line & ~(line >> 1));
  return g;
}
Glyph Bold(Glyph g) {
  for (auto& line : g) line = std::uint8_t(line | (line >> 1));
  return g;
}

// A console font from the system's collection (Debian's console-setup-linux, which the
// sample issue's Ansi/2 font comes from as well) as code page 437 glyphs.
Font8x16 ConsoleFont(const std::string& name) {
  std::string error;
  const auto bytes = ReadMaybeGzipped("/usr/share/consolefonts/" + name, &error);
  EXPECT_TRUE(bytes) << error;
  if (!bytes) return {};
  const auto font = ReadPsfFont(*bytes, &error);
  EXPECT_TRUE(font) << name << ": " << error;
  return font ? *font : Font8x16{};
}

// The characters of text: printable ASCII (but the tilde, which some fonts draw where no
// small shift finds it) and the accented letters 80h-A5h.
std::vector<std::uint8_t> TextCodes() {
  std::vector<std::uint8_t> codes;
  for (int c = 0x21; c < 0x7E; ++c) codes.push_back(std::uint8_t(c));
  for (int c = 0x80; c <= 0xA5; ++c) codes.push_back(std::uint8_t(c));
  return codes;
}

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
    if (c.cp437 != 0) { EXPECT_EQ(NearestCharacter(c.glyph.data(), GlyphRepertoire::Cp437), c.cp437) << c.what; }
  }
}

// A loaded glyph that draws its own code's character in a style of its own (moved by a
// pixel, thinner, bolder) keeps that character; one equal to another ROM glyph is that one;
// a picture (a bar cell, blocks, stripes) is the shape nearest to it.
TEST(GlyphMatch, LoadedGlyphsAreTheirOwnCharacterUnlessTheyArePictures) {
  Glyph nearlyFull = Lines(0, 16, 0xFF);
  nearlyFull[0] = 0x7F;
  Glyph nearlyLowerHalf = Lines(8, 16, 0xFF);
  nearlyLowerHalf[15] = 0xFE;
  struct Case {
    const char* what;
    Glyph glyph;
    std::uint8_t code;
    char32_t blocks;  // with Unicode's block elements
    char32_t cp437;   // with code page 437 only (0: NearestCharacter, not the own character)
  };
  const Case cases[] = {
      {"an A a line lower", Down(Rom('A')), 'A', U'A', U'A'},
      {"an e a pixel to the right", Right(Rom('e')), 'e', U'e', U'e'},
      {"a W in strokes of one pixel", Thin(Rom('W')), 'W', U'W', U'W'},
      {"a g in bold", Bold(Rom('g')), 'g', U'g', U'g'},
      {"a 1 in strokes of one pixel", Thin(Rom('1')), '1', U'1', U'1'},
      {"a semicolon in strokes of one pixel", Thin(Rom(';')), ';', U';', U';'},
      {"a comma a line lower", Down(Rom(',')), ',', U',', U','},
      {"an equals sign a line lower", Down(Rom('=')), '=', U'=', U'='},
      {"the ROM's B loaded for A", Rom('B'), 'A', U'B', U'B'},
      {"a single line loaded for a double one", Lines(0, 16, 0x10), 0xBA, 0x2502, 0x2502},
      {"the bar's raised bead", Drawn(kBarBead), 0x90, 0x2587, 0},
      {"the bar's dotted track", Drawn(kBarTrack), 0x91, 0x2500, 0x2500},
      {"vertical stripes for a letter", Lines(0, 16, 0x5A), 'A', 0x2592, 0x2592},
      {"a full block less a dot for a letter", nearlyFull, 'A', 0x2588, 0x2588},
      {"a lower half less a dot for a letter", nearlyLowerHalf, 'e', 0x2584, 0x2584},
      {"an upper left quadrant for a letter", Lines(0, 8, 0xF0), 'r', 0x2598, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownCharacter(c.glyph.data(), c.code, GlyphRepertoire::BlockElements), c.blocks) << c.what;
    const char32_t cp437 = ShownCharacter(c.glyph.data(), c.code, GlyphRepertoire::Cp437);
    if (c.cp437 != 0) {
      EXPECT_EQ(cp437, c.cp437) << c.what;
    } else {
      EXPECT_EQ(cp437, NearestCharacter(c.glyph.data(), GlyphRepertoire::Cp437)) << c.what;
      EXPECT_NE(cp437, Cp437ToUnicode(c.code)) << c.what;
    }
  }
}

// Whole text fonts of the system's console font collection, in the styles they are drawn in
// (thin and bold Terminus, a VGA-like one): every character of text shows as itself, though
// nearly every glyph differs from the ROM's.
TEST(GlyphMatch, TextFontsKeepTheirText) {
  struct Font {
    const char* name;
    int redrawn;  // at least this many of the text's 129 glyphs differ from the ROM's
  };
  const Font fonts[] = {{"Uni2-Terminus16.psf.gz", 120},
                        {"Uni2-TerminusBold16.psf.gz", 100},
                        {"Uni2-TerminusBoldVGA16.psf.gz", 100},
                        {"Lat15-Terminus16.psf.gz", 120},
                        {"Uni2-VGA16.psf.gz", 40}};
  for (const Font& f : fonts) {
    SCOPED_TRACE(f.name);
    const Font8x16 font = ConsoleFont(f.name);
    int redrawn = 0;
    for (const std::uint8_t code : TextCodes()) {
      const std::uint8_t* glyph = &font[std::size_t(code) * 16];
      redrawn += std::memcmp(glyph, &kRomFont8x16[std::size_t(code) * 16], 16) != 0;
      EXPECT_TRUE(DrawsCharacter(glyph, code)) << "code " << int(code);
      for (GlyphRepertoire r : {GlyphRepertoire::BlockElements, GlyphRepertoire::Cp437}) {
        EXPECT_EQ(ShownCharacter(glyph, code, r), Cp437ToUnicode(code)) << "code " << int(code);
      }
    }
    EXPECT_GE(redrawn, f.redrawn);
  }
}

// The sample issue's Ansi/2 font: Terminus with the bar cells drawn as pictures. Loaded with
// INT 10h, the table shows its text as the text and the bar cells as the shapes they are.
TEST(GlyphMatch, TheAnsi2FontShowsItsTextAndItsBar) {
  Font8x16 font = ConsoleFont("Uni2-Terminus16.psf.gz");
  const Glyph bead = Drawn(kBarBead), track = Drawn(kBarTrack);
  std::memcpy(&font[0x90 * 16], bead.data(), 16);
  std::memcpy(&font[0x91 * 16], track.data(), 16);
  auto vga = std::make_unique<VgaState>();
  SetVideoMode(*vga, 0x03);
  LoadUserFont(*vga, font.data(), 16, 0, 256, 0);
  GlyphTable table;
  table.Follow(*vga);
  std::u32string line;
  for (const char c : std::string("Hello, and welcome to issue 5 of the magazine; (50%) \"KLV\" & more!")) {
    line += table[std::uint8_t(c)];
  }
  EXPECT_EQ(line, U"Hello, and welcome to issue 5 of the magazine; (50%) \"KLV\" & more!");
  EXPECT_EQ(table[0x90], char32_t(0x2587));
  EXPECT_EQ(table[0x91], char32_t(0x2500));
  // Its double lines are drawn as single ones: they show as what they are drawn as.
  EXPECT_EQ(table[0xBA], char32_t(0x2502));
  EXPECT_EQ(table[0xC9], char32_t(0x250C));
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
    std::memcpy(&shifted[std::size_t(code) * 16], &kRomFont8x16[std::size_t((code + 1) % 256) * 16], 16);
  }
  LoadUserFont(*vga, shifted.data(), 16, 0, 256, 0);
  table.Follow(*vga);
  for (int code = 0; code < 256; ++code) {
    const int next = (code + 1) % 256;
    // A blank is a blank: code FFh keeps its own (no-break) one.
    char32_t want = Blank(next) ? U' ' : Cp437ToUnicode(std::uint8_t(next));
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
