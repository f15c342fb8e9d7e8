// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/render/frame_renderer.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/render/text_colours.h"

namespace klv5 {
namespace {

constexpr int kTextScanLines = 400;
constexpr std::size_t kTextCells = kTextMemorySize / 2;  // a power of two: cell numbers wrap by mask
constexpr int kGraphicsWidth = 320;
constexpr int kGraphicsHeight = 200;

static_assert((kTextCells & (kTextCells - 1)) == 0);
static_assert(std::size_t(kGraphicsWidth) * kGraphicsHeight == kGraphicsBytes);

// For every glyph line byte, its eight pixels as all-ones (lit) or all-zeros masks, bit 7 first.
// A pixel is then bg ^ ((fg ^ bg) & mask): no branches, and the compiler vectorises it.
using PixelMasks = std::array<std::array<std::uint32_t, 8>, 256>;

constexpr PixelMasks MakePixelMasks() {
  PixelMasks masks{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int x = 0; x < 8; ++x) masks[std::size_t(bits)][std::size_t(x)] = (bits & (0x80 >> x)) ? 0xFFFFFFFFu : 0u;
  }
  return masks;
}

constexpr PixelMasks kPixelMasks = MakePixelMasks();

std::uint32_t Widen(std::uint8_t v) {
  v &= 0x3F;
  return std::uint32_t((v << 2) | (v >> 4));
}

void SizeImage(FrameImage& out, int width, int height) {
  out.width = width;
  out.height = height;
  // Shrinking or keeping the size never reallocates, so a frame loop allocates once.
  out.pixels.resize(std::size_t(width) * std::size_t(height));
}

// One text cell as this frame shows it, worked out once a text row.
struct CellLook {
  const std::uint8_t* glyph;
  std::uint32_t fg;
  std::uint32_t bg;
  bool ninthRepeatsEighth;  // line graphics characters C0h-DFh in 9-dot cells
};

template <int kDots, int kScale>
void DrawScanLine(const CellLook* cells, int columns, int line, std::uint32_t* dst) {
  for (int c = 0; c < columns; ++c) {
    const CellLook& cell = cells[c];
    const std::uint8_t bits = cell.glyph[line];
    const std::uint32_t bg = cell.bg;
    const std::uint32_t diff = cell.fg ^ bg;
    const auto& mask = kPixelMasks[bits];
    if constexpr (kScale == 1) {
      for (int x = 0; x < 8; ++x) dst[x] = bg ^ (diff & mask[std::size_t(x)]);
    } else {
      for (int x = 0; x < 8; ++x) {
        const std::uint32_t px = bg ^ (diff & mask[std::size_t(x)]);
        dst[2 * x] = px;
        dst[2 * x + 1] = px;
      }
    }
    dst += 8 * kScale;
    if constexpr (kDots == 9) {
      const std::uint32_t px = (cell.ninthRepeatsEighth && (bits & 0x01)) ? cell.fg : bg;
      for (int i = 0; i < kScale; ++i) dst[i] = px;
      dst += kScale;
    }
  }
}

using ScanLineDrawer = void (*)(const CellLook*, int, int, std::uint32_t*);

void RenderGraphics(const VgaState& vga, FrameImage& out) {
  std::array<std::uint32_t, 256> colours;
  for (int i = 0; i < 256; ++i) colours[std::size_t(i)] = DacColour(vga, std::uint8_t(i));
  SizeImage(out, kGraphicsWidth, kGraphicsHeight);
  const std::uint8_t* src = vga.videoMemory.data();
  std::uint32_t* dst = out.pixels.data();
  for (std::size_t i = 0; i < kGraphicsBytes; ++i) dst[i] = colours[src[i]];
}

void RenderText(const VgaState& vga, std::uint64_t frame, FrameImage& out) {
  const int columns = vga.columns;
  const int dots = vga.DotsPerCell();
  const int scale = columns <= 40 ? 2 : 1;  // 40-column modes run at half the dot clock
  const int cellWidth = dots * scale;
  const int width = columns * cellWidth;
  const int cellHeight = vga.ScanLinesPerRow();
  SizeImage(out, width, kTextScanLines);
  if (width == 0) return;

  const TextColours colours(vga, frame);
  const bool lineGraphics = dots == 9 && vga.LineGraphics();

  ScanLineDrawer draw = nullptr;
  if (dots == 9) {
    draw = scale == 1 ? &DrawScanLine<9, 1> : &DrawScanLine<9, 2>;
  } else {
    draw = scale == 1 ? &DrawScanLine<8, 1> : &DrawScanLine<8, 2>;
  }

  const std::uint8_t* text = vga.textMemory.data();
  const std::uint8_t* font = vga.font.data();  // block 0
  const std::size_t displayStart = std::size_t(vga.DisplayStart());
  std::array<CellLook, 256> cells;

  // Rows follow each other until the 400 scan lines are full; the last may be cut short.
  const int textRows = (kTextScanLines + cellHeight - 1) / cellHeight;
  for (int row = 0; row < textRows; ++row) {
    std::size_t cell = displayStart + std::size_t(row) * std::size_t(columns);
    for (int c = 0; c < columns; ++c, ++cell) {
      const std::size_t at = (cell & (kTextCells - 1)) * 2;
      const std::uint8_t ch = text[at];
      const std::uint8_t attr = text[at + 1];
      CellLook& look = cells[std::size_t(c)];
      look.glyph = font + std::size_t(ch) * kGlyphBytes;
      const CellColours shown = colours.Shown(attr);
      look.fg = shown.fg;
      look.bg = shown.bg;
      look.ninthRepeatsEighth = lineGraphics && ch >= 0xC0 && ch <= 0xDF;
    }
    const int top = row * cellHeight;
    const int lines = std::min(cellHeight, kTextScanLines - top);
    for (int line = 0; line < lines; ++line) {
      draw(cells.data(), columns, line, out.pixels.data() + std::size_t(top + line) * std::size_t(width));
    }
  }

  // The cursor: a bar over scan lines start..end of its cell, in the cell's foreground colour.
  // A start past the end, or past the cell, shows nothing.
  if (vga.CursorDisabled() || (frame / kCursorHalfPeriodFrames) % 2 != 0) return;
  const int start = vga.CursorStart();
  const int end = std::min(vga.CursorEnd(), cellHeight - 1);
  const long position = long(vga.CursorOffset()) - long(displayStart);
  if (position < 0 || position >= long(textRows) * columns) return;
  const int cursorRow = int(position / columns);
  const int cursorColumn = int(position % columns);
  const std::size_t at = ((displayStart + std::size_t(position)) & (kTextCells - 1)) * 2;
  const std::uint32_t colour = colours.Lit(text[at + 1]).fg;
  for (int line = start; line <= end; ++line) {
    const int y = cursorRow * cellHeight + line;
    if (y >= kTextScanLines) break;
    std::uint32_t* dst =
        out.pixels.data() + std::size_t(y) * std::size_t(width) + std::size_t(cursorColumn * cellWidth);
    std::fill(dst, dst + cellWidth, colour);
  }
}

}  // namespace

std::uint32_t DacColour(const VgaState& vga, std::uint8_t index) {
  const std::size_t i = std::size_t(index & vga.pixelMask) * 3;
  return (Widen(vga.dac[i]) << 16) | (Widen(vga.dac[i + 1]) << 8) | Widen(vga.dac[i + 2]);
}

void RenderFrame(const VgaState& vga, std::uint64_t frame, FrameImage& out) {
  if (vga.IsGraphicsMode()) {
    RenderGraphics(vga, out);
  } else {
    RenderText(vga, frame, out);
  }
}

}  // namespace klv5
