// SPDX-License-Identifier: GPL-2.0-or-later
// Reading console fonts (PSF), with their Unicode tables.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/pc/rom_font.h"
#include "tools/formats/psf_font.h"

namespace klv5 {
namespace {

// A PSF2 font of `glyphs` glyphs: glyph g's lines all hold g, and its Unicode table entry.
std::vector<std::uint8_t> Psf2(int glyphs, const std::vector<std::u32string>& unicode) {
  std::vector<std::uint8_t> f(32, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
  };
  put32(0, 0x864AB572);
  put32(8, 32);
  put32(12, unicode.empty() ? 0 : 1);
  put32(16, std::uint32_t(glyphs));
  put32(20, 16);
  put32(24, 16);
  put32(28, 8);
  for (int g = 0; g < glyphs; ++g) f.insert(f.end(), 16, std::uint8_t(g));
  for (const std::u32string& chars : unicode) {
    for (char32_t c : chars) {
      std::string utf8;
      if (c < 0x80) utf8 += char(c);
      else if (c < 0x800) utf8 += char(0xC0 | (c >> 6)), utf8 += char(0x80 | (c & 0x3F));
      else utf8 += char(0xE0 | (c >> 12)), utf8 += char(0x80 | ((c >> 6) & 0x3F)), utf8 += char(0x80 | (c & 0x3F));
      f.insert(f.end(), utf8.begin(), utf8.end());
    }
    f.push_back(0xFF);
  }
  return f;
}

TEST(PsfFont, UnicodeTableMapsGlyphsToCodePage437AndTheRomFillsGaps) {
  // Glyph 1 is 'A', glyph 2 is the full block, glyph 3 the light shade.
  std::string error;
  const auto font = ReadPsfFont(Psf2(4, {U"", U"A", U"\u2588", U"\u2591"}), &error);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ((*font)['A' * 16 + 5], 1);
  EXPECT_EQ((*font)[0xDB * 16 + 5], 2);
  EXPECT_EQ((*font)[0xB0 * 16 + 5], 3);
  EXPECT_EQ((*font)['B' * 16 + 5], kRomFont8x16['B' * 16 + 5]);  // not in the font: the ROM's
  // Without a table the glyphs are taken in order.
  const auto plain = ReadPsfFont(Psf2(256, {}), &error);
  ASSERT_TRUE(plain);
  EXPECT_EQ((*plain)[0x90 * 16], 0x90);
  auto wrong = Psf2(256, {});
  wrong[24] = 14;  // 8x14
  EXPECT_FALSE(ReadPsfFont(wrong, &error));
  EXPECT_EQ(error, "the font is 8x14; the Ansi/2 style needs 8x16");
  EXPECT_FALSE(ReadPsfFont(std::vector<std::uint8_t>(100, 0), &error));
}

TEST(PsfFont, DebianConsoleFontReadsWithItsTable) {
  std::string error;
  const auto bytes = ReadMaybeGzipped("/usr/share/consolefonts/default8x16.psf.gz", &error);
  if (!bytes) GTEST_SKIP() << error;
  const auto font = ReadPsfFont(*bytes, &error);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ(std::memcmp(font->data() + 0x41 * 16, &kRomFont8x16[0x41 * 16], 16), 0);
  EXPECT_EQ(std::memcmp(font->data() + 0xC4 * 16, &kRomFont8x16[0xC4 * 16], 16), 0);
}

}  // namespace
}  // namespace klv5
