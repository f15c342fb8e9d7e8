// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's screen as a grid of terminal character cells, and the escape sequences that
// bring a terminal from what it shows to the next grid with as few bytes as it takes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/pc/vga_state.h"
#include "platform/render/glyph_match.h"

namespace klv5 {

enum class ColourMode {
  TrueColor,  // 24-bit colour escapes: the exact colour
  Palette256  // the nearest colour of the xterm 256-colour palette
};

// One character cell: the character and its colours as 0x00RRGGBB.
struct TermCell {
  char32_t ch = U' ';
  std::uint32_t fg = 0;
  std::uint32_t bg = 0;
  bool operator==(const TermCell&) const = default;
};

// A cell in its one canonical form, so that cells that look the same compare equal: a
// blank keeps only its background, a full block only its foreground, and a character in
// its background colour is a blank.
TermCell MakeCell(char32_t ch, std::uint32_t fg, std::uint32_t bg);

struct TermFrame {
  int width = 0;
  int height = 0;
  std::vector<TermCell> cells;  // row by row
  bool cursorShown = false;     // the PC's text cursor, at 0-based cursorColumn/cursorRow
  int cursorColumn = 0;
  int cursorRow = 0;
  bool blinks = false;  // some cell looks different in the blink's off phase

  void Resize(int w, int h) {
    width = w;
    height = h;
    cells.assign(std::size_t(w) * std::size_t(h), TermCell{});
  }
  TermCell& at(int x, int y) { return cells[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
  const TermCell& at(int x, int y) const { return cells[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// The text screen of frame number `frame` (blink phase) with the characters of `glyphs`:
// 80 columns (a 40-column mode shows each cell followed by a blank of its background) and
// as many rows as the scan lines per row fit in 400 lines, at most 50.
void BuildTextFrame(const VgaState& vga, std::uint64_t frame, const GlyphTable& glyphs, TermFrame& out);

// The mode 13h picture in upper half blocks, two pixel rows a cell: 160 x 50 cells (each
// the average of 2 x 2 pixels) when the terminal has room, else as large as fits in
// `maxColumns` x `maxRows` with the same proportions.
void BuildGraphicsFrame(const VgaState& vga, int maxColumns, int maxRows, TermFrame& out);

// The nearest entry of the xterm 256-colour palette (its colour cube and grey ramp, 16..255).
std::uint8_t Xterm256Index(std::uint32_t rgb);

// What the terminal shows, and the bytes to change it.
class TerminalScreen {
 public:
  explicit TerminalScreen(ColourMode mode) : mode_(mode) {}

  ColourMode mode() const { return mode_; }

  // What the terminal shows is not known: the next Draw clears it and draws every cell.
  void Invalidate() { valid_ = false; }
  // Someone else drew the whole terminal (a picture) with its cursor hidden and colours of
  // its own: the next Draw clears it and draws every cell.
  void DrawnOver() {
    valid_ = false;
    fgKnown_ = bgKnown_ = false;
    curX_ = curY_ = -1;
    cursorVisible_ = 0;
  }

  // Appends to `out` what turns the terminal (of `terminalColumns` x `terminalRows`) from
  // what it shows into `frame`, in the middle of the terminal when it is larger (the rest
  // blank in the terminal's own colours), and places or hides its cursor as the PC has it.
  // Nothing when nothing changed.
  void Draw(const TermFrame& frame, int terminalColumns, int terminalRows, std::string& out);

  // Appends what clears the terminal and shows `lines` in its middle, cursor hidden.
  void DrawMessage(const std::vector<std::string>& lines, int terminalColumns, int terminalRows, std::string& out);

  // Appends what resets the colours and shows the cursor again; what the terminal shows
  // stays.
  void Release(std::string& out);

  // The terminal cursor after the bytes appended so far, in the terminal's cells from 0; -1
  // when not known or not on the frame.
  int cursorColumn() const { return curX_ < 0 ? -1 : left_ + curX_; }
  int cursorRow() const { return curY_ < 0 ? -1 : top_ + curY_; }
  // Where the frame's top-left cell is in the terminal.
  int left() const { return left_; }
  int top() const { return top_; }
  const TermFrame& shown() const { return shown_; }
  bool valid() const { return valid_; }

 private:
  void MoveTo(int x, int y, const TermFrame& frame, std::string& out);
  void SetPen(const TermCell& cell, std::string& out);
  bool PenFits(const TermCell& cell) const;
  std::uint32_t PenColour(std::uint32_t rgb);
  void AppendCell(const TermCell& cell, int terminalColumns, std::string& out);

  ColourMode mode_;
  bool valid_ = false;
  TermFrame shown_;
  // The terminal's current colours (as RGB, or as palette index in 256-colour mode).
  bool fgKnown_ = false, bgKnown_ = false;
  std::uint32_t penFg_ = 0, penBg_ = 0;
  int left_ = 0, top_ = 0;
  int curX_ = -1, curY_ = -1;  // in the frame's cells; negative: not on a cell of the frame
  int cursorVisible_ = -1;     // -1 not known
  std::unordered_map<std::uint32_t, std::uint8_t> paletteCache_;
};

}  // namespace klv5
