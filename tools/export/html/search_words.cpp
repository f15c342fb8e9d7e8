// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/export/html/search_words.h"

#include "platform/render/cp437.h"

namespace klv5 {

// Code page 437's letters and digits beyond ASCII: the Latin-1 letters and the ordinal,
// superscript and fraction signs, the florin, the Greek letters and the superscript n.
bool IsSearchWordCharacter(char32_t ch) {
  if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) return true;
  switch (ch) {
    case 0xAA:
    case 0xB2:
    case 0xB3:
    case 0xB5:
    case 0xB9:
    case 0xBA:
    case 0xBC:
    case 0xBD:
    case 0xBE:
    case 0x0192:
    case 0x207F: return true;
    default: break;
  }
  if (ch >= 0xC0 && ch <= 0x24F) return ch != 0xD7 && ch != 0xF7;
  if (ch >= 0x391 && ch <= 0x3C9) return ch != 0x3A2 && (ch <= 0x3A9 || ch >= 0x3B1);
  return false;
}

char32_t SearchLowerCase(char32_t ch) {
  if (ch >= 'A' && ch <= 'Z') return ch + 0x20;
  if (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7) return ch + 0x20;
  if (ch >= 0x391 && ch <= 0x3A9 && ch != 0x3A2) return ch + 0x20;
  return ch;
}

std::vector<std::string> SearchWords(std::string_view utf8) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t ch = NextUtf8(utf8, i);
    if (IsSearchWordCharacter(ch)) {
      AppendUtf8(word, SearchLowerCase(ch));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace klv5
