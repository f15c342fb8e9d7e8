// SPDX-License-Identifier: GPL-2.0-or-later
// The words of the text site's search, in code page 437.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/render/cp437.h"
#include "tools/export/html/search_words.h"

namespace klv5 {
namespace {

// Which of the 256 codes show a letter or a digit, by Unicode's categories L and N of the
// characters they show (as JavaScript's /[\p{L}\p{N}]/u tells them), 32 codes a row.
constexpr const char* kWordCodes[8] = {
    "00000000000000000000000000000000", "00000000000000001111111111000000", "01111111111111111111111111100000",
    "01111111111111111111111111100000", "11111111111111111111111111100001", "11111111000110000000000000000000",
    "00000000000000000000000000000000", "11111111111101100000000000001100",
};

TEST(SearchWords, LettersAndDigitsAreUnicodesForEveryCodeOfCodePage437) {
  for (int code = 0; code < 256; ++code) {
    const bool expected = kWordCodes[code / 32][code % 32] == '1';
    EXPECT_EQ(IsSearchWordCharacter(Cp437ToUnicode(std::uint8_t(code))), expected) << std::hex << code;
  }
}

TEST(SearchWords, SplitsAtEverythingElseAndKeepsWordsOfOneCharacter) {
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"Ansi/2 style", {"ansi", "2", "style"}},
      {"issue 5 of KLV5.DAT", {"issue", "5", "of", "klv5", "dat"}},
      {"  a \u00B7 b\u2550c  ", {"a", "b", "c"}},
      {"CAF\u00C9 caf\u00E9 \u00C7a \u00DCber", {"caf\u00E9", "caf\u00E9", "\u00E7a", "\u00FCber"}},
      {"\u03A3\u03C3 \u00BD\u00B2 x\u00D7y", {"\u03C3\u03C3", "\u00BD\u00B2", "x", "y"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SearchWords(c.text), c.words) << c.text;
}

}  // namespace
}  // namespace klv5
