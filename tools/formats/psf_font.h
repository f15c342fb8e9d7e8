// SPDX-License-Identifier: GPL-2.0-or-later
// Console fonts (PSF1 and PSF2) as the 256 code page 437 glyphs of the Ansi/2 style.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace klv5 {

using Font8x16 = std::array<std::uint8_t, 4096>;

// An 8-pixel-wide, 16-line font. With a Unicode table, each code page 437 character takes
// the glyph mapped to its Unicode form (and the ROM glyph when the font lacks it); without
// one, the first 256 glyphs are taken in order. The file may be gzip-compressed.
std::optional<Font8x16> ReadPsfFont(const std::vector<std::uint8_t>& file, std::string* error);

// Whether the font has a Unicode table, so that ReadPsfFont takes its glyphs by character
// rather than by position.
bool PsfHasUnicodeTable(const std::vector<std::uint8_t>& file);

// The glyphs as a PSF1 font of 256 glyphs without a Unicode table, which ReadPsfFont takes
// back glyph for glyph.
std::vector<std::uint8_t> WritePsfFont(const Font8x16& glyphs);

// Reads a file whole, gunzipping it when it is gzip-compressed.
std::optional<std::vector<std::uint8_t>> ReadMaybeGzipped(const std::string& path, std::string* error);

}  // namespace klv5
