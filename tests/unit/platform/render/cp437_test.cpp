// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/render/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace klv5 {
namespace {

// Converts code page 437 bytes to Unicode characters and UTF-8 text and back, and checks the
// results against literal tables. The first tests go through all 256 codes, as whole strings and
// then singly in both directions. The later ones cover characters that share a code or have none,
// and the byte sequences that AppendUtf8 adds to a string. Code 00h is the exception throughout:
// it shows as a space, and a space converts back to 20h.
TEST(Cp437, TableShowsTheCodePageGlyphs) {
  struct Range {
    int first, count;
    const char* utf8;
  };
  const Range ranges[] = {
      {0x00, 1, " "},  // NUL is drawn blank
      {0x01, 31, "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"},
      {0x20, 95, " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"},
      {0x7F, 1, "⌂"},
      {0x80, 32, "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"},
      {0xA0, 16, "áíóúñÑªº¿⌐¬½¼¡«»"},
      {0xB0, 48, "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"},
      {0xE0, 31, "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■"},
      {0xFF, 1, "\u00A0"},
  };
  int covered = 0;
  for (const Range& r : ranges) {
    std::string codes;
    // Where char is signed, codes from 80h up are negative here, so the high ranges match only if
    // Cp437ToUtf8 reads each char as an unsigned byte.
    for (int i = 0; i < r.count; ++i) codes += char(r.first + i);
    EXPECT_EQ(Cp437ToUtf8(codes), r.utf8) << "from " << std::hex << r.first;
    covered += r.count;
  }
  // The counts add up to 256 only if no code is left out: 1 + 31 + 95 + 1 + 32 + 16 + 48 + 31 + 1.
  EXPECT_EQ(covered, 256);
}

TEST(Cp437, KnownPairs) {
  struct Pair {
    std::uint8_t code;
    char32_t ch;
  };
  const Pair pairs[] = {{0xB0, U'░'}, {0xC4, U'─'},      {0xDB, U'█'}, {0x01, U'☺'}, {0x7F, U'⌂'},
                        {0xE1, U'ß'}, {0xFF, U'\u00A0'}, {0x00, U' '}, {0x41, U'A'}, {0x9E, U'₧'}};
  for (const Pair& p : pairs) {
    EXPECT_EQ(Cp437ToUnicode(p.code), p.ch) << std::hex << int(p.code);
    EXPECT_EQ(UnicodeToCp437(p.ch), p.code == 0x00 ? 0x20 : p.code) << std::hex << int(p.code);
  }
}

// Every code but 00h shows as its own character and comes back from it; 00h shares the space
// with 20h, and the space maps back to 20h.
TEST(Cp437, EveryCodeRoundTripsExceptNulWhichIsASpace) {
  std::set<char32_t> seen;
  for (int code = 1; code < 256; ++code) {
    const char32_t ch = Cp437ToUnicode(std::uint8_t(code));
    EXPECT_TRUE(seen.insert(ch).second) << "code " << std::hex << code << " repeats U+" << std::uint32_t(ch);
    EXPECT_EQ(UnicodeToCp437(ch), code) << "code " << std::hex << code;
  }
  EXPECT_EQ(seen.size(), 255u);
  EXPECT_EQ(Cp437ToUnicode(0x00), Cp437ToUnicode(0x20));
}

TEST(Cp437, AliasesAndCharactersWithoutAForm) {
  struct Alias {
    char32_t ch;
    std::uint8_t code;
  };
  const Alias aliases[] = {{0x00DF, 0xE1}, {0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x00B5, 0xE6},
                           {0x2211, 0xE4}, {0x03A3, 0xE4}, {0x03A9, 0xEA}, {0x2126, 0xEA},
                           {0x2205, 0xED}, {0x00F8, 0xED}, {0x2208, 0xEE}, {0x03B5, 0xEE}};
  for (const Alias& a : aliases) EXPECT_EQ(UnicodeToCp437(a.ch), a.code) << std::hex << std::uint32_t(a.ch);

  for (char32_t ch = 0; ch < 0x20; ++ch) EXPECT_EQ(UnicodeToCp437(ch), std::nullopt) << std::uint32_t(ch);
  // Code 7Fh draws U+2302, so U+007F itself has no code. The last value lies beyond Unicode and
  // must also give no code.
  for (const char32_t ch : {char32_t(0x7F), char32_t(0x80), char32_t(0x20AC), char32_t(0x4E00), char32_t(0x1F600),
                            char32_t(0x10FFFF), char32_t(0xFFFFFFFF)}) {
    EXPECT_EQ(UnicodeToCp437(ch), std::nullopt) << std::hex << std::uint32_t(ch);
  }
}

TEST(Cp437, Utf8Encoding) {
  struct Case {
    char32_t ch;
    const char* utf8;
  };
  // The cases sit on both sides of each change of length: 7Fh takes one byte, 80h two, 800h three
  // and 10000h four. U+2500 splits into 0010, 010100 and 000000, giving E2 94 80. Values that are
  // no character become U+FFFD, which is EF BF BD.
  const Case cases[] = {{U'A', "A"},
                        {0x7F, "\x7F"},
                        {0x0080, "\xC2\x80"},
                        {0x07FF, "\xDF\xBF"},
                        {0x0800, "\xE0\xA0\x80"},
                        {0x2500, "\xE2\x94\x80"},
                        {0xFFFF, "\xEF\xBF\xBF"},
                        {0x10000, "\xF0\x90\x80\x80"},
                        {0x1F600, "\xF0\x9F\x98\x80"},
                        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
                        {0xD800, "\xEF\xBF\xBD"},  // a surrogate is no character
                        {0x110000, "\xEF\xBF\xBD"}};
  for (const Case& c : cases) {
    // Starting with text in the string shows that AppendUtf8 adds to it and does not replace it.
    std::string out = "x";
    AppendUtf8(out, c.ch);
    EXPECT_EQ(out, std::string("x") + c.utf8) << std::hex << std::uint32_t(c.ch);
  }
  EXPECT_EQ(Cp437ToUtf8(std::string("\xC9\xCD\xBB", 3)), "╔═╗");
  // The explicit length keeps the zero byte; without it the string would end after the a.
  EXPECT_EQ(Cp437ToUtf8(std::string("a\0b", 3)), "a b");
}

}  // namespace
}  // namespace klv5
