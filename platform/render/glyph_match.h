// SPDX-License-Identifier: GPL-2.0-or-later
// A font's glyphs as the Unicode characters that look most like them, for a display that
// draws characters rather than pixels: a glyph of the ROM font is its own code page 437
// character, and so is a loaded glyph that draws its own code's character in a style of its
// own; a picture (a glyph that draws no character) is the ROM glyph or block element nearest
// to it in shape.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/vga_state.h"

namespace klv5 {

inline constexpr int kMatchLines = 16;  // glyph lines compared: 8 x 16 cells

enum class GlyphRepertoire {
  Cp437,         // only characters of code page 437 (a Linux console's font has no others)
  BlockElements  // also the eighth blocks and quadrants of Unicode's block elements
};

// The character whose look is nearest to `glyph` (16 lines, bit 7 the leftmost pixel): the
// code page 437 character of a ROM glyph that it equals, else the candidate whose ink lies
// closest (compared in 2 x 2 pixel zones, so a dither counts as the shade it makes).
char32_t NearestCharacter(const std::uint8_t* glyph, GlyphRepertoire repertoire);

// The character `glyph`, loaded for `code`, shows as: the character of a ROM glyph that it
// equals (its own code's first), else the character that it draws (DrawnCode: its own
// code's when it is a drawing of that), else, for a picture, NearestCharacter.
char32_t ShownCharacter(const std::uint8_t* glyph, std::uint8_t code, GlyphRepertoire repertoire);

// The character each code of font block 0 shows as, kept up to date with the font.
class GlyphTable {
 public:
  explicit GlyphTable(GlyphRepertoire repertoire = GlyphRepertoire::BlockElements);

  // Follows font block 0 of `vga`: glyphs that changed since the last call are matched
  // again. Cheap when the font did not change.
  void Follow(const VgaState& vga);
  char32_t operator[](std::uint8_t code) const { return chars_[code]; }

 private:
  GlyphRepertoire repertoire_;
  std::array<std::uint8_t, 256 * kMatchLines> font_{};
  std::array<char32_t, 256> chars_{};
};

}  // namespace klv5
