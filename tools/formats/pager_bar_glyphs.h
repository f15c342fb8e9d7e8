// SPDX-License-Identifier: GPL-2.0-or-later
// The glyphs of the Ansi/2 style's position bar. The framed pager of that style draws its
// bar with codes 90h (the part read) and 91h (the rest), where code page 437 has the letters
// É and æ: a font has to redraw them for the bar to show as one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/formats/psf_font.h"

namespace klv5 {

inline constexpr std::array<std::uint8_t, 2> kPagerBarCodes = {0x90, 0x91};

// The bar codes at which `font` holds the letters: glyphs taken by character (from a font
// with a Unicode table, or from the ROM where it has none) or the same as the ROM's; codes
// marked in `redrawn` are the manifest's own drawings and never the letters.
std::vector<std::uint8_t> PagerBarLetters(const Font8x16& font, bool byCharacter, const std::array<bool, 256>& redrawn);

// "glyphs 90h and 91h hold the letters É and æ ...: the pager bar will show those
// characters ..." for
// the codes PagerBarLetters gives (not empty).
std::string PagerBarLettersWarning(const std::vector<std::uint8_t>& codes);

}  // namespace klv5
