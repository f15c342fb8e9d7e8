// SPDX-License-Identifier: GPL-2.0-or-later
// A growing grid of text cells that the text-art readers draw into.
#pragma once

#include <cstdint>
#include <vector>

namespace klv5 {

struct TextCanvas {
  explicit TextCanvas(int width = 80) : width(width) {}

  int width;
  std::vector<std::uint8_t> cells;  // rows of `width` cells: character, attribute

  int Rows() const { return int(cells.size() / (std::size_t(width) * 2)); }
  void Put(int x, int y, std::uint8_t ch, std::uint8_t attr);
  void EnsureRows(int rows);
  // `rows` rows of 80 cells from row `top`: cells past the canvas are spaces in attribute 07h,
  // columns past 80 are cut.
  std::vector<std::uint8_t> Window(int top, int rows) const;
};

}  // namespace klv5
