// SPDX-License-Identifier: GPL-2.0-or-later
// A PNG as a picture of palette indices with a VGA palette (six bits a component).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace klv5 {

struct IndexedPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;         // palette indices, rows from the top
  std::array<std::uint8_t, 768> palette{};  // red, green, blue, 0..63
};

// A palette PNG keeps its indices and colours; any other PNG is quantised to 256 colours
// (median cut). Colours become 6-bit by rounding.
std::optional<IndexedPicture> ReadIndexedPng(const std::string& path, std::string* error);

// Writes a palette PNG of 256 entries that ReadIndexedPng reads back index for index and
// colour for colour (components above 63 are written as 63).
bool WriteIndexedPng(const std::string& path, const IndexedPicture& picture, std::string* error);

// Quantises RGB pixels (0xRRGGBB) to at most `colours` palette entries.
IndexedPicture QuantiseRgb(int width, int height, const std::vector<std::uint32_t>& rgb, int colours = 256);

}  // namespace klv5
