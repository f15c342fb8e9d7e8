// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a glyph of a loaded font is a drawing of its own code's character, or a picture put
// in its place. A text font draws its letters in a style of its own (thinner or bolder strokes,
// a pixel higher, lower or to the side of the ROM's), so glyphs are compared as shapes: each
// blurred by a pixel, then correlated.
#pragma once

#include <cstdint>
#include <optional>

namespace klv5 {

// The correlation of the blurred 8 x 16 glyphs `a` and `b` (16 lines, bit 7 the leftmost
// pixel), from -1 to 1; `a` may be moved by a pixel each way, at a small cost a pixel, when
// that fits better. 0 when either glyph is blank (it has no shape to compare).
double GlyphLikeness(const std::uint8_t* a, const std::uint8_t* b);

// True when `glyph` reads as the ROM glyph of `code`: it is alike enough (GlyphLikeness of
// at least kLikeEnough), no block shape (halves, quadrants, shades, the full block) is
// clearly nearer to it, and no other ROM glyph is much nearer. The ROM glyph of `code`
// itself always does.
bool DrawsCharacter(const std::uint8_t* glyph, std::uint8_t code);

// The code whose ROM character `glyph`, loaded for `code`, draws: `code` itself when it
// draws that one, else the code of the ROM glyph most like it when it draws that and is
// clearly more like it than like any block shape (a font that draws a double line as a
// single one); nothing for a picture.
std::optional<std::uint8_t> DrawnCode(const std::uint8_t* glyph, std::uint8_t code);

inline constexpr double kLikeEnough = 0.6;

}  // namespace klv5
