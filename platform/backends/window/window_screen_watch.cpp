// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/window/window_screen_watch.h"

#include <algorithm>
#include <cstring>

#include "platform/render/frame_renderer.h"

namespace klv5 {
namespace {

// Decides whether a VGA state would look different from the one last shown by comparing it with a
// stored copy. Note takes that copy and works out once whether a cursor shows or a cell blinks;
// Compare and NextBlinkChangeOfShown rely on those answers, so Note has to follow each frame that
// is shown. Graphics modes compare video memory, text modes the visible cells, the font block and
// then the blink phases.
constexpr int kTextScanLines = 400;
constexpr std::size_t kTextCells = kTextMemorySize / 2;
constexpr std::size_t kFontBlockBytes = 256 * kGlyphBytes;  // text modes show block 0

template <std::size_t N>
bool SameArray(const std::array<std::uint8_t, N>& a, const std::array<std::uint8_t, N>& b, std::size_t bytes = N) {
  return std::memcmp(a.data(), b.data(), bytes) == 0;
}

// Rounds up so that a partly visible last row counts: cells 16 lines high give 25 rows, cells 14
// high give 29. The cell height must not be zero.
int TextRows(const VgaState& vga) {
  const int cellHeight = vga.ScanLinesPerRow();
  return (kTextScanLines + cellHeight - 1) / cellHeight;
}

// The cells on screen, from the display start on (wrapping at the end of text memory), are
// the same in both; the registers that place them are compared already.
bool SameShownCells(const VgaState& a, const VgaState& b) {
  // The cap keeps a tall or wide layout from comparing more cells than text memory holds.
  const std::size_t cells = std::min(std::size_t(TextRows(a)) * a.columns, kTextCells);
  const std::size_t start = std::size_t(a.DisplayStart()) & (kTextCells - 1);
  // The part before the end of memory. With the start 10 cells short of the end, 10 cells are
  // compared there and the rest from cell 0.
  const std::size_t first = std::min(cells, kTextCells - start);
  return std::memcmp(&a.textMemory[start * 2], &b.textMemory[start * 2], first * 2) == 0 &&
         std::memcmp(&a.textMemory[0], &b.textMemory[0], (cells - first) * 2) == 0;
}

bool SomethingBlinks(const VgaState& vga) {
  if (!vga.BlinkEnabled()) return false;
  const std::size_t cells = std::size_t(TextRows(vga)) * vga.columns;
  const std::size_t start = std::size_t(vga.DisplayStart());
  for (std::size_t i = 0; i < cells; ++i) {
    // Each cell is a character byte followed by its attribute, hence the + 1. The mask wraps the
    // index and works as a modulo only while kTextCells is a power of two.
    if (vga.textMemory[((start + i) & (kTextCells - 1)) * 2 + 1] & 0x80) return true;
  }
  return false;
}

bool CursorShows(const VgaState& vga) {
  if (vga.CursorDisabled()) return false;
  // A cursor that starts below its own end, or below the cell's last line, has no lines to draw.
  if (vga.CursorStart() > std::min(vga.CursorEnd(), vga.ScanLinesPerRow() - 1)) return false;
  // Signed, so a cursor before the display start comes out negative and is rejected instead of
  // wrapping to a huge offset.
  const long position = long(vga.CursorOffset()) - long(vga.DisplayStart());
  return position >= 0 && position < long(TextRows(vga)) * vga.columns;
}

std::optional<std::uint64_t> NextChange(bool cursorShows, bool blinks, std::uint64_t frame) {
  std::optional<std::uint64_t> next;
  // Rounds up to the next phase boundary, strictly after `frame`: with a half period of 8, frame
  // 10 gives 16 and frame 16 gives 24.
  if (cursorShows) next = (frame / kCursorHalfPeriodFrames + 1) * kCursorHalfPeriodFrames;
  if (blinks) {
    const std::uint64_t blink = (frame / kBlinkHalfPeriodFrames + 1) * kBlinkHalfPeriodFrames;
    next = next ? std::min(*next, blink) : blink;
  }
  return next;
}

}  // namespace

std::optional<std::uint64_t> NextBlinkChange(const VgaState& vga, std::uint64_t frame) {
  if (vga.IsGraphicsMode()) return std::nullopt;
  return NextChange(CursorShows(vga), SomethingBlinks(vga), frame);
}

ScreenWatch::ScreenWatch() = default;
ScreenWatch::~ScreenWatch() = default;

ScreenChange ScreenWatch::Compare(const VgaState& vga, std::uint64_t frame) const {
  if (!shown_) return ScreenChange::Content;
  const VgaState& s = *shown_;
  // These come before the memory comparisons because SameShownCells takes the row count, columns
  // and start from one state and applies them to both.
  if (vga.mode != s.mode || vga.columns != s.columns || vga.pixelMask != s.pixelMask ||
      !SameArray(vga.dac, s.dac) || !SameArray(vga.attribute, s.attribute) || !SameArray(vga.sequencer, s.sequencer) ||
      !SameArray(vga.crtc, s.crtc)) {
    return ScreenChange::Content;
  }
  if (vga.IsGraphicsMode()) {
    return SameArray(vga.videoMemory, s.videoMemory, kGraphicsBytes) ? ScreenChange::None : ScreenChange::Content;
  }
  if (!SameShownCells(vga, s) || !SameArray(vga.font, s.font, kFontBlockBytes)) return ScreenChange::Content;
  // The same screen: it looks different only where a blink phase moved on.
  const auto phase = [&](std::uint64_t f, int half) { return f / std::uint64_t(half) % 2; };
  // Only the parity of the phase counts. With a half period of 8, frames 3 and 17 fall in phases 0
  // and 2 and look alike, so a whole period skipped between them asks for no redraw.
  if (cursorShows_ && phase(frame, kCursorHalfPeriodFrames) != phase(shownFrame_, kCursorHalfPeriodFrames)) {
    return ScreenChange::Blink;
  }
  if (blinks_ && phase(frame, kBlinkHalfPeriodFrames) != phase(shownFrame_, kBlinkHalfPeriodFrames)) {
    return ScreenChange::Blink;
  }
  return ScreenChange::None;
}

void ScreenWatch::Note(const VgaState& vga, std::uint64_t frame) {
  // Allocated at the first frame and overwritten after that; until then the null pointer makes
  // Compare answer Content.
  if (!shown_) shown_ = std::make_unique<VgaState>();
  *shown_ = vga;
  shownFrame_ = frame;
  graphics_ = vga.IsGraphicsMode();
  cursorShows_ = !graphics_ && CursorShows(vga);
  blinks_ = !graphics_ && SomethingBlinks(vga);
}

std::optional<std::uint64_t> ScreenWatch::NextBlinkChangeOfShown(std::uint64_t frame) const {
  if (!shown_ || graphics_) return std::nullopt;
  return NextChange(cursorShows_, blinks_, frame);
}

}  // namespace klv5
