// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/text_canvas.h"

namespace klv5 {

// Keeps a grid of character and attribute pairs that grows downwards as cells are drawn. Put calls
// EnsureRows before it writes, and Window copies out a view 80 columns wide without changing the
// grid.
void TextCanvas::EnsureRows(int rows) {
  const std::size_t need = std::size_t(rows) * std::size_t(width) * 2;
  while (cells.size() < need) {
    cells.push_back(0x20);
    cells.push_back(0x07);
  }
}

void TextCanvas::Put(int x, int y, std::uint8_t ch, std::uint8_t attr) {
  // There is no lower edge: a row past the end is added, while a column past the width is dropped,
  // not wrapped.
  if (x < 0 || y < 0 || x >= width) return;
  EnsureRows(y + 1);
  // At width 80, column 5 of row 2 is at byte (160 + 5) * 2 = 330.
  const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 2;
  cells[at] = ch;
  cells[at + 1] = attr;
}

std::vector<std::uint8_t> TextCanvas::Window(int top, int rows) const {
  std::vector<std::uint8_t> out(std::size_t(rows) * 160);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 80; ++c) {
      const std::size_t dst = (std::size_t(r) * 80 + std::size_t(c)) * 2;
      const int y = top + r;
      // `top` may be negative or past the last row; such rows come out blank.
      if (c < width && y >= 0 && y < Rows()) {
        const std::size_t src = (std::size_t(y) * std::size_t(width) + std::size_t(c)) * 2;
        out[dst] = cells[src];
        out[dst + 1] = cells[src + 1];
      } else {
        out[dst] = 0x20;
        out[dst + 1] = 0x07;
      }
    }
  }
  return out;
}

}  // namespace klv5
