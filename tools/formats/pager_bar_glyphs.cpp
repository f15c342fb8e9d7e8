// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/pager_bar_glyphs.h"

#include <cstdio>
#include <cstring>

#include "platform/pc/rom_font.h"
#include "platform/render/cp437.h"

namespace klv5 {

// Finds the position bar codes at which a font still shows letters, and words the warning about
// them. PagerBarLetters picks the codes and PagerBarLettersWarning turns its list, which must not
// be empty, into one sentence.
std::vector<std::uint8_t> PagerBarLetters(const Font8x16& font, bool byCharacter,
                                          const std::array<bool, 256>& redrawn) {
  std::vector<std::uint8_t> letters;
  for (const std::uint8_t code : kPagerBarCodes) {
    if (redrawn[code]) continue;
    // A glyph is 16 bytes, one a line, so code 90h (144) starts at byte 2304.
    const std::size_t at = std::size_t(code) * 16;
    // Glyphs taken by character are letters whatever their drawing, so only a font taken by
    // position is compared with the ROM.
    if (byCharacter || std::memcmp(&font[at], &kRomFont8x16[at], 16) == 0) letters.push_back(code);
  }
  return letters;
}

std::string PagerBarLettersWarning(const std::vector<std::uint8_t>& codes) {
  std::string glyphs, letters, keys;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // The first code gets no joint and the last gets " and ": three codes would read "a, b and c".
    // Testing for the first one first keeps a single code free of " and ".
    const char* joint = i == 0 ? "" : i + 1 == codes.size() ? " and " : ", ";
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", unsigned(codes[i]));
    glyphs += joint + std::string(hex) + "h";
    letters += joint;
    AppendUtf8(letters, Cp437ToUnicode(codes[i]));
    // The same codes without the "h", as the closing advice gives them for [font.glyphs].
    keys += joint + std::string(hex);
  }
  const bool one = codes.size() == 1;
  return std::string(one ? "glyph " : "glyphs ") + glyphs + (one ? " holds the letter " : " hold the letters ") +
         letters + ", not bar cells: the Ansi/2 pager bar will show " + (one ? "that character" : "those characters") +
         " (draw the bar in [font.glyphs] " + keys + ")";
}

}  // namespace klv5
