// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/render/text_dump.h"

#include <cstddef>

#include "platform/render/cp437.h"

namespace klv5 {

// Walks the same cells twice, characters first and then attributes, so both halves have the same
// rows and wrap alike. Graphics mode returns before any text geometry is read.
std::string TextDump(const VgaState& vga) {
  if (vga.IsGraphicsMode()) return "mode 13h\n";

  // Cells are read from the display start, wrapping inside text memory, as the screen shows them.
  constexpr std::size_t kCells = kTextMemorySize / 2;
  const std::size_t columns = vga.columns;
  const std::size_t rows = vga.rows;
  const std::size_t start = std::size_t(vga.DisplayStart());
  // Byte 0 of a cell is its character, byte 1 its attribute. The modulo counts whole cells, so the
  // wrap cannot split a pair.
  auto cellByte = [&](std::size_t row, std::size_t column, std::size_t byte) {
    return vga.textMemory[((start + row * columns + column) % kCells) * 2 + byte];
  };

  std::string out;
  // At most three UTF-8 bytes and two hex digits a cell: 80 x 25 reserves 10051 bytes.
  out.reserve(rows * (columns * 5 + 2) + 1);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) AppendUtf8(out, Cp437ToUnicode(cellByte(r, c, 0)));
    out += '\n';
  }
  out += '\n';
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      const std::uint8_t attr = cellByte(r, c, 1);
      out += kHex[attr >> 4];
      out += kHex[attr & 0x0F];
    }
    out += '\n';
  }
  return out;
}

}  // namespace klv5
