// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/terminal/terminal_screen.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/render/cp437.h"
#include "platform/render/frame_renderer.h"
#include "platform/render/text_colours.h"

namespace klv5 {
namespace {

// Turns the PC's video state into a grid of terminal cells, and the change from one grid to the
// next into escape sequences. The two Build functions fill a TermFrame through MakeCell, and
// TerminalScreen::Draw compares it with shown_, sending each differing cell through MoveTo, SetPen
// and AppendCell in that order. The members for pen, position and cursor mirror what the terminal
// holds after the bytes appended so far, so the output has to reach it complete and in order.
constexpr char32_t kFullBlock = 0x2588;
constexpr char32_t kUpperHalf = 0x2580;
// Never a character of a frame: the cells of a cleared terminal are not known.
constexpr char32_t kUnknown = 0xFFFFFFFF;

constexpr int kTextScanLines = 400;
constexpr int kMaxTextRows = 50;
// BuildTextFrame masks with this less one, so it has to stay a power of two.
constexpr std::size_t kTextCells = kTextMemorySize / 2;
constexpr int kGraphicsWidth = 320;
constexpr int kGraphicsHeight = 200;
constexpr int kFullGraphicsColumns = 160;
constexpr int kFullGraphicsRows = 50;

bool Blank(char32_t ch) { return ch == U' ' || ch == 0 || ch == 0xA0; }

// Digits come out lowest first and are then appended in reverse; the do loop runs once even for 0,
// which gives "0".
void AppendNumber(std::string& out, unsigned n) {
  char digits[12];
  int k = 0;
  do {
    digits[k++] = char('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (k > 0) out += digits[--k];
}

int NumberLength(unsigned n) {
  int k = 1;
  while (n >= 10) {
    n /= 10;
    ++k;
  }
  return k;
}

// Bytes AppendUtf8 is expected to write; MoveTo weighs them against an escape. A half block
// (0x2580) counts 3.
int Utf8Length(char32_t ch) { return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4; }

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// The strict comparison leaves a tie with the lower level: 115 is 20 from both 95 and 135 and
// gives 95.
int NearestCubeLevel(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[std::size_t(i)] - v) < std::abs(kCubeLevels[std::size_t(best)] - v)) best = i;
  }
  return best;
}

}  // namespace

TermCell MakeCell(char32_t ch, std::uint32_t fg, std::uint32_t bg) {
  // The unused foreground is set to the background because TermCell's == compares all three
  // fields; otherwise blanks that look alike would be sent again.
  if (Blank(ch) || fg == bg) return {U' ', bg, bg};  // no ink to see
  if (ch == kFullBlock) return {ch, fg, fg};
  return {ch, fg, bg};
}

void BuildTextFrame(const VgaState& vga, std::uint64_t frame, const GlyphTable& glyphs, TermFrame& out) {
  const int columns = vga.columns == 40 ? 40 : 80;
  const int widen = 80 / columns;
  const int cellHeight = vga.ScanLinesPerRow();
  // Rounded up, so a partly visible last row counts: 16 lines a row give 25 rows, 14 give 29. The
  // height is a divisor and must not be 0.
  const int rows = std::min(kMaxTextRows, (kTextScanLines + cellHeight - 1) / cellHeight);
  out.Resize(80, rows);

  const TextColours colours(vga, frame);

  out.blinks = false;
  const std::size_t displayStart = std::size_t(vga.DisplayStart());
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < columns; ++col) {
      const std::size_t cell = displayStart + std::size_t(row) * std::size_t(columns) + std::size_t(col);
      // Cells past the end of text memory wrap to its start; each takes two bytes, character then
      // attribute.
      const std::size_t at = (cell & (kTextCells - 1)) * 2;
      const std::uint8_t ch = vga.textMemory[at];
      const std::uint8_t attr = vga.textMemory[at + 1];
      const char32_t shown = glyphs[ch];
      if (colours.Blinks(attr)) {
        const CellColours lit = colours.Lit(attr);
        // The off phase is the same glyph in its background colour. A blinking space makes equal
        // cells here and so does not set blinks.
        if (!(MakeCell(shown, lit.fg, lit.bg) == MakeCell(shown, lit.bg, lit.bg))) out.blinks = true;
      }
      const CellColours inFrame = colours.Shown(attr);
      out.at(col * widen, row) = MakeCell(shown, inFrame.fg, inFrame.bg);
      if (widen == 2) out.at(col * 2 + 1, row) = MakeCell(U' ', inFrame.bg, inFrame.bg);
    }
  }

  // The cursor shows when it is enabled, its start line lies within its end line and the
  // cell, and it stands on the screen.
  const int start = vga.CursorStart();
  const int end = std::min(vga.CursorEnd(), cellHeight - 1);
  // Both offsets count cells, and the signed difference goes negative for a cursor before the
  // displayed part. With the display at 80 and the cursor at 165 this is 85: row 1, column 5 at 80
  // columns, or row 2, column 10 after widening at 40.
  const long position = long(vga.CursorOffset()) - long(displayStart);
  out.cursorShown = !vga.CursorDisabled() && start <= end && position >= 0 && position < long(rows) * columns;
  out.cursorColumn = out.cursorShown ? int(position % columns) * widen : 0;
  out.cursorRow = out.cursorShown ? int(position / columns) : 0;
}

void BuildGraphicsFrame(const VgaState& vga, int maxColumns, int maxRows, TermFrame& out) {
  int columns = kFullGraphicsColumns;
  int rows = kFullGraphicsRows;
  if (maxColumns < columns || maxRows < rows) {
    // Keep the proportions of 160 x 50 cells.
    if (long(maxColumns) * kFullGraphicsRows <= long(maxRows) * kFullGraphicsColumns) {
      columns = std::max(1, maxColumns);
      rows = std::max(1, columns * kFullGraphicsRows / kFullGraphicsColumns);
    } else {
      // The height is the tighter limit. For 80 x 24, 80 * 50 = 4000 exceeds 24 * 160 = 3840, so
      // 24 rows give 76 columns. The minimum of 1 keeps the divisions in average from dividing by
      // zero.
      rows = std::max(1, maxRows);
      columns = std::max(1, rows * kFullGraphicsColumns / kFullGraphicsRows);
    }
  }
  out.Resize(columns, rows);
  out.cursorShown = false;
  out.blinks = false;

  std::array<std::uint32_t, 256> colours;
  for (int i = 0; i < 256; ++i) colours[std::size_t(i)] = DacColour(vga, std::uint8_t(i));
  const std::uint8_t* pixels = vga.videoMemory.data();
  const int subRows = rows * 2;
  // Each half cell is the average of the pixels it covers.
  auto average = [&](int sx, int sy) {
    // One cell's end is the next one's start, so no pixel is skipped or counted twice: at 76
    // columns the first cells cover pixels 0 to 3 and 4 to 7.
    const int x0 = sx * kGraphicsWidth / columns, x1 = std::max(x0 + 1, (sx + 1) * kGraphicsWidth / columns);
    const int y0 = sy * kGraphicsHeight / subRows, y1 = std::max(y0 + 1, (sy + 1) * kGraphicsHeight / subRows);
    std::uint32_t r = 0, g = 0, b = 0;
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* line = pixels + std::size_t(y) * kGraphicsWidth;
      for (int x = x0; x < x1; ++x) {
        const std::uint32_t c = colours[line[x]];
        r += c >> 16;
        g += (c >> 8) & 0xFF;
        b += c & 0xFF;
      }
    }
    const std::uint32_t n = std::uint32_t((x1 - x0) * (y1 - y0));
    // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 3, not 2.
    return ((r + n / 2) / n) << 16 | ((g + n / 2) / n) << 8 | ((b + n / 2) / n);
  };
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < columns; ++col) {
      // The foreground paints the upper half and the background the lower; when both averages are
      // equal, MakeCell turns the cell into a blank.
      out.at(col, row) = MakeCell(kUpperHalf, average(col, 2 * row), average(col, 2 * row + 1));
    }
  }
}

std::uint8_t Xterm256Index(std::uint32_t rgb) {
  const int r = int(rgb >> 16) & 0xFF, g = int(rgb >> 8) & 0xFF, b = int(rgb) & 0xFF;
  const int ri = NearestCubeLevel(r), gi = NearestCubeLevel(g), bi = NearestCubeLevel(b);
  auto distance = [&](int cr, int cg, int cb) {
    return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
  };
  const int cubeDistance =
      distance(kCubeLevels[std::size_t(ri)], kCubeLevels[std::size_t(gi)], kCubeLevels[std::size_t(bi)]);
  // The grey ramp: 232 + i is 8 + 10 i.
  const int grey = std::clamp(((r + g + b) / 3 - 8 + 5) / 10, 0, 23);
  const int level = 8 + 10 * grey;
  // A tie goes to the cube. For 0x808080 the cube's best is 135 a channel, distance 147, while
  // grey 12 is exactly 128, so the result is 244.
  if (distance(level, level, level) < cubeDistance) return std::uint8_t(232 + grey);
  return std::uint8_t(16 + 36 * ri + 6 * gi + bi);
}

std::uint32_t TerminalScreen::PenColour(std::uint32_t rgb) {
  if (mode_ == ColourMode::TrueColor) return rgb;
  const auto it = paletteCache_.find(rgb);
  if (it != paletteCache_.end()) return it->second;
  // Clearing costs only speed: PenFits then misses colours and MoveTo picks the escape over
  // rewriting.
  if (paletteCache_.size() > 4096) paletteCache_.clear();  // a long fade: start over
  const std::uint8_t index = Xterm256Index(rgb);
  paletteCache_.emplace(rgb, index);
  return index;
}

bool TerminalScreen::PenFits(const TermCell& cell) const {
  const bool needFg = cell.ch != U' ';
  const bool needBg = cell.ch != kFullBlock;
  // Colours are compared as the terminal gets them; this is only asked of cells already
  // drawn, whose pen colours are cached.
  auto colour = [this](std::uint32_t rgb) {
    if (mode_ == ColourMode::TrueColor) return rgb;
    const auto it = paletteCache_.find(rgb);
    // No palette index equals this value, so an uncached colour never fits.
    return it == paletteCache_.end() ? std::uint32_t(~0u) : std::uint32_t(it->second);
  };
  if (needFg && (!fgKnown_ || colour(cell.fg) != penFg_)) return false;
  if (needBg && (!bgKnown_ || colour(cell.bg) != penBg_)) return false;
  return true;
}

void TerminalScreen::SetPen(const TermCell& cell, std::string& out) {
  const bool needFg = cell.ch != U' ';
  const bool needBg = cell.ch != kFullBlock;
  // Looking up both colours, even one not needed, also fills the cache that PenFits can only read.
  const std::uint32_t fg = PenColour(cell.fg), bg = PenColour(cell.bg);
  const bool setFg = needFg && (!fgKnown_ || fg != penFg_);
  const bool setBg = needBg && (!bgKnown_ || bg != penBg_);
  // Leaving here matters: an escape with no parameters would reset all the terminal's colours.
  if (!setFg && !setBg) return;
  out += "\x1b[";
  auto colour = [&](const char* which, std::uint32_t c) {
    out += which;
    if (mode_ == ColourMode::TrueColor) {
      out += ";2;";
      AppendNumber(out, c >> 16);
      out += ';';
      AppendNumber(out, (c >> 8) & 0xFF);
      out += ';';
      AppendNumber(out, c & 0xFF);
    } else {
      out += ";5;";
      AppendNumber(out, c);
    }
  };
  if (setFg) colour("38", fg);
  if (setFg && setBg) out += ';';
  if (setBg) colour("48", bg);
  out += 'm';
  // Only a colour actually sent is recorded; the other keeps its earlier value, which the terminal
  // still has.
  if (setFg) {
    penFg_ = fg;
    fgKnown_ = true;
  }
  if (setBg) {
    penBg_ = bg;
    bgKnown_ = true;
  }
}

void TerminalScreen::MoveTo(int x, int y, const TermFrame& frame, std::string& out) {
  if (curX_ == x && curY_ == y) return;
  if (curY_ == y && curX_ >= 0 && curX_ < x) {
    const int gap = x - curX_;
    // ESC [ C is 3 bytes, as a count of 1 may be left out; a gap of 12 takes 5.
    const int forwardLength = gap == 1 ? 3 : 3 + NumberLength(unsigned(gap));
    // A short gap of cells that need no change of colour is cheaper written again.
    int rewriteLength = 0;
    // Rewriting is harmless because Draw goes left to right, so the cells before x already match
    // the frame. The cost of a cell that does not fit the pen exceeds the limit and ends the loop.
    for (int k = curX_; k < x && rewriteLength <= forwardLength; ++k) {
      const TermCell& cell = frame.at(k, y);
      rewriteLength += PenFits(cell) ? Utf8Length(cell.ch) : forwardLength + 1;
    }
    if (rewriteLength <= forwardLength) {
      for (int k = curX_; k < x; ++k) AppendUtf8(out, frame.at(k, y).ch);
    } else {
      out += "\x1b[";
      if (gap > 1) AppendNumber(out, unsigned(gap));
      out += 'C';
    }
    curX_ = x;
    return;
  }
  out += "\x1b[";
  // The terminal counts from 1, and a missing column means 1: frame row 3 with top_ 2 and terminal
  // column 0 gives ESC [ 6 H.
  AppendNumber(out, unsigned(top_ + y + 1));
  if (left_ + x > 0) {
    out += ';';
    AppendNumber(out, unsigned(left_ + x + 1));
  }
  out += 'H';
  curX_ = x;
  curY_ = y;
}

// Each character is taken to fill one column. Once the position is unknown, the next MoveTo has to
// send an absolute one.
void TerminalScreen::AppendCell(const TermCell& cell, int terminalColumns, std::string& out) {
  AppendUtf8(out, cell.ch);
  ++curX_;
  // After the last column the terminal waits to wrap: where it is then is not certain.
  if (left_ + curX_ >= terminalColumns) curX_ = curY_ = -1;
}

void TerminalScreen::Draw(const TermFrame& frame, int terminalColumns, int terminalRows, std::string& out) {
  const int left = std::max(0, (terminalColumns - frame.width) / 2);
  const int top = std::max(0, (terminalRows - frame.height) / 2);
  if (!valid_ || shown_.width != frame.width || shown_.height != frame.height || left != left_ || top != top_) {
    // The reset precedes the erase because many terminals clear with the current background
    // colour.
    out += "\x1b[0m\x1b[H\x1b[2J";
    fgKnown_ = bgKnown_ = false;
    left_ = left;
    top_ = top;
    curX_ = -left;  // the terminal's top-left corner
    curY_ = -top;
    shown_.Resize(frame.width, frame.height);
    // No frame cell equals kUnknown, so the loop below draws every cell, blanks included.
    std::fill(shown_.cells.begin(), shown_.cells.end(), TermCell{kUnknown, 0, 0});
    valid_ = true;
  }
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const TermCell& cell = frame.at(x, y);
      TermCell& known = shown_.at(x, y);
      if (cell == known) continue;
      // MoveTo must come before SetPen: it may rewrite cells that fit the old pen, which the new
      // colours would spoil.
      MoveTo(x, y, frame, out);
      SetPen(cell, out);
      AppendCell(cell, terminalColumns, out);
      known = cell;
    }
  }
  if (frame.cursorShown) {
    MoveTo(frame.cursorColumn, frame.cursorRow, frame, out);
    // Sent only on a change of visibility; the initial -1 matches neither state, so the first Draw
    // always sends one.
    if (cursorVisible_ != 1) out += "\x1b[?25h";
    cursorVisible_ = 1;
  } else {
    if (cursorVisible_ != 0) out += "\x1b[?25l";
    cursorVisible_ = 0;
  }
  shown_.cursorShown = frame.cursorShown;
  shown_.cursorColumn = frame.cursorColumn;
  shown_.cursorRow = frame.cursorRow;
}

void TerminalScreen::DrawMessage(const std::vector<std::string>& lines, int terminalColumns, int terminalRows,
                                 std::string& out) {
  out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  const int top = std::max(0, (terminalRows - int(lines.size())) / 2);
  for (std::size_t i = 0; i < lines.size() && top + int(i) < std::max(terminalRows, 1); ++i) {
    std::string line = lines[i];
    // Width is counted in bytes, one column each, which holds for ASCII text.
    if (int(line.size()) > terminalColumns) line.resize(std::size_t(std::max(terminalColumns, 0)));
    const int left = std::max(0, (terminalColumns - int(line.size())) / 2);
    out += "\x1b[";
    AppendNumber(out, unsigned(top + int(i) + 1));
    out += ';';
    AppendNumber(out, unsigned(left + 1));
    out += 'H';
    out += line;
  }
  // shown_ no longer matches the terminal, so the next Draw has to clear and start over.
  valid_ = false;
  fgKnown_ = bgKnown_ = false;
  curX_ = curY_ = -1;
  cursorVisible_ = 0;
}

// valid_ and shown_ are left alone, so a later Draw sends only differences, with its colours set
// afresh.
void TerminalScreen::Release(std::string& out) {
  out += "\x1b[0m\x1b[?25h";
  fgKnown_ = bgKnown_ = false;
  cursorVisible_ = 1;
}

}  // namespace klv5
