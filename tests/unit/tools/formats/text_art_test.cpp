// SPDX-License-Identifier: GPL-2.0-or-later
// Reading text art: ANSI art with SAUCE, UTF-8 text with colour codes, console fonts.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/pc/rom_font.h"
#include "tools/formats/ansi_art.h"
#include "tools/formats/coded_text.h"
#include "tools/formats/psf_font.h"

namespace klv5 {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::uint8_t Ch(const TextCanvas& c, int x, int y) {
  return c.cells[(std::size_t(y) * std::size_t(c.width) + std::size_t(x)) * 2];
}
std::uint8_t At(const TextCanvas& c, int x, int y) {
  return c.cells[(std::size_t(y) * std::size_t(c.width) + std::size_t(x)) * 2 + 1];
}

TEST(AnsiArt, ColoursBoldBlinkAndResets) {
  const AnsiArt art = ReadAnsiArt(Bytes("a\x1b[1;31mb\x1b[44mc\x1b[0;5;32md\x1b[mE\x1b[7mF"));
  EXPECT_EQ(At(art.canvas, 0, 0), 0x07);
  EXPECT_EQ(At(art.canvas, 1, 0), 0x0C);  // bold red: light red
  EXPECT_EQ(At(art.canvas, 2, 0), 0x1C);  // on blue
  EXPECT_EQ(At(art.canvas, 3, 0), 0x82);  // blinking green
  EXPECT_EQ(At(art.canvas, 4, 0), 0x07);
  EXPECT_EQ(At(art.canvas, 5, 0), 0x70);  // reverse
}

TEST(AnsiArt, CursorMovesSaveRestoreClearsAndWraps) {
  const AnsiArt art = ReadAnsiArt(Bytes("\x1b[3;5HX\x1b[sY\x1b[2BZ\x1b[uW\x1b[1;1H\x1b[2CQ\r\n" + std::string(81, 'w') +
                                        "\x1b[10;1Habc\x1b[1D\x1b[K"));
  EXPECT_EQ(Ch(art.canvas, 4, 2), 'X');
  EXPECT_EQ(Ch(art.canvas, 5, 2), 'W');  // restored to just after X, then W overwrote Y
  EXPECT_EQ(Ch(art.canvas, 6, 4), 'Z');  // two rows down from after Y
  EXPECT_EQ(Ch(art.canvas, 2, 0), 'Q');
  EXPECT_EQ(Ch(art.canvas, 79, 1), 'w');
  EXPECT_EQ(Ch(art.canvas, 0, 2), 'w');  // the 81st character wrapped
  EXPECT_EQ(Ch(art.canvas, 1, 9), 'b');
  EXPECT_EQ(Ch(art.canvas, 2, 9), ' ');  // erased to the end of the line
  const AnsiArt cleared = ReadAnsiArt(Bytes("junk\x1b[2Jok"));
  EXPECT_EQ(Ch(cleared.canvas, 0, 0), 'o');
}

TEST(AnsiArt, SauceGivesWidthAndIceColoursAndEndsTheArt) {
  std::vector<std::uint8_t> cells(2 * 160);
  for (std::size_t i = 0; i < cells.size(); i += 2) cells[i] = 'x', cells[i + 1] = 0x9E;
  auto file = WriteAnsiArt(cells, 2, "A TITLE", true);
  const auto sauce = ReadSauce(file);
  ASSERT_TRUE(sauce);
  EXPECT_EQ(sauce->title, "A TITLE");
  EXPECT_EQ(sauce->width, 80);
  EXPECT_EQ(sauce->height, 2);
  EXPECT_TRUE(sauce->IceColours());
  const AnsiArt back = ReadAnsiArt(file);
  EXPECT_TRUE(back.iceColours);
  EXPECT_EQ(back.canvas.Window(0, 2), cells);  // written and read back cell for cell
  EXPECT_EQ(back.canvas.Rows(), 2);            // nothing from the record itself

  std::vector<std::uint8_t> narrow = Bytes("abcdefghij");
  std::vector<std::uint8_t> record(128, 0);
  std::memcpy(record.data(), "SAUCE00", 7);
  record[94] = 1, record[95] = 1, record[96] = 4;  // 4 columns wide
  narrow.push_back(0x1A);
  narrow.insert(narrow.end(), record.begin(), record.end());
  const AnsiArt four = ReadAnsiArt(narrow);
  EXPECT_EQ(four.canvas.width, 4);
  EXPECT_EQ(Ch(four.canvas, 0, 1), 'e');
}

TEST(CodedText, ColourCodesUnicodeAndFaults) {
  std::string error;
  auto canvas = ReadCodedText("|14Hi |17░▒\n|07next line ünd █", &error);
  ASSERT_TRUE(canvas) << error;
  EXPECT_EQ(Ch(*canvas, 0, 0), 'H');
  EXPECT_EQ(At(*canvas, 0, 0), 0x0E);
  EXPECT_EQ(Ch(*canvas, 3, 0), 0xB0);
  EXPECT_EQ(At(*canvas, 3, 0), 0x1E);
  EXPECT_EQ(At(*canvas, 0, 1), 0x17);  // the background carried over to the next line
  EXPECT_EQ(Ch(*canvas, 10, 1), 0x81);
  EXPECT_EQ(Ch(*canvas, 14, 1), 0xDB);
  EXPECT_FALSE(ReadCodedText("ok\nbad ☃ here\n", &error));
  EXPECT_EQ(error, "2:5: character U+2603 has no code page 437 form");
  EXPECT_FALSE(ReadCodedText(std::string(81, 'x'), &error));
  EXPECT_EQ(error, "1:81: the line is longer than 80 columns");
  EXPECT_FALSE(ReadCodedText("|31x", &error));
  EXPECT_EQ(error, "1:1: colour code |31 is not 00 to 23");
  auto literal = ReadCodedText("a|b |5", &error);
  ASSERT_TRUE(literal);
  EXPECT_EQ(Ch(*literal, 1, 0), '|');
}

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
