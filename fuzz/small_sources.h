// SPDX-License-Identifier: GPL-2.0-or-later
// Small inputs made in code, for the formats the tree has no file of: tracker modules,
// pictures, fonts and a whole issue's sources with its manifest. The manifest fuzzer builds
// against these sources; make_fuzz_seeds writes them out as seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace klv5::fuzz {

// A 4-channel MOD ("M.K.") of one pattern, with one looped sample and a few notes.
std::vector<std::uint8_t> SmallMod();

// A 2-channel MTM of one pattern, two tracks and one sample.
std::vector<std::uint8_t> SmallMtm();

// An 8-bit palette PNG of the size, in a few colours.
std::vector<std::uint8_t> PalettePng(int width, int height);

// An 8-bit RGB PNG of the size, in more colours than a palette holds when it is large.
std::vector<std::uint8_t> RgbPng(int width, int height);

// A PNG of the colour type and bit depth (as libpng names them), interlaced or not, with a
// full palette and a transparency chunk when it is a palette picture.
std::vector<std::uint8_t> PngOfKind(int width, int height, int colourType, int bitDepth, bool interlaced);

// An 8x16 PSF1 font of 256 glyphs, without a Unicode table.
std::vector<std::uint8_t> SmallPsf1();

// An 8x16 PSF2 font of 256 glyphs with a Unicode table (code page 437's characters,
// a sequence for one glyph).
std::vector<std::uint8_t> SmallPsf2();

// Writes the sources SmallManifest() names into `dir`: pages and articles as coded text, ANSI
// art and raw cells, the intro's picture and logo (and a picture of the wrong size), both
// fonts, and the music as a MOD, an MTM and a module image.
void WriteSmallIssueSources(const std::string& dir);

// An issue.toml over those sources that builds: every kind of page and article, two menus.
std::string SmallManifest();

}  // namespace klv5::fuzz
