// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc/screen_watch.h"

#include <algorithm>
#include <cstring>

namespace klv5 {
namespace {

constexpr int kTextScanLines = 400;
constexpr std::size_t kTextCells = kTextMemorySize / 2;     // a power of two: cell numbers wrap by mask
constexpr std::size_t kFontBlockBytes = 256 * kGlyphBytes;  // text modes show block 0

static_assert((kTextCells & (kTextCells - 1)) == 0);

int TextRows(const VgaState& vga) {
  const int cellHeight = vga.ScanLinesPerRow();
  return (kTextScanLines + cellHeight - 1) / cellHeight;
}

// Hands `take` each span of memory that is watched, as (first byte, length). Two states
// with the same registers give spans of the same lengths in the same order.
template <typename Take>
void ForEachWatchedSpan(const VgaState& vga, Take&& take) {
  if (vga.IsGraphicsMode()) {
    take(vga.videoMemory.data(), kGraphicsBytes);
    return;
  }
  // The cells on screen, from the display start on, wrapping at the end of text memory.
  const std::size_t cells = std::min(std::size_t(TextRows(vga)) * vga.columns, kTextCells);
  const std::size_t start = std::size_t(vga.DisplayStart()) & (kTextCells - 1);
  const std::size_t first = std::min(cells, kTextCells - start);
  take(&vga.textMemory[start * 2], first * 2);
  if (cells > first) take(vga.textMemory.data(), (cells - first) * 2);
  // Text page 0, unless the cells on screen take it in already.
  if (start != 0 || cells * 2 < kTextPageBytes) take(vga.textMemory.data(), kTextPageBytes);
  take(vga.font.data(), kFontBlockBytes);
}

bool SomethingBlinks(const VgaState& vga) {
  if (!vga.BlinkEnabled()) return false;
  const std::size_t cells = std::size_t(TextRows(vga)) * vga.columns;
  const std::size_t start = std::size_t(vga.DisplayStart());
  for (std::size_t i = 0; i < cells; ++i) {
    if (vga.textMemory[((start + i) & (kTextCells - 1)) * 2 + 1] & 0x80) return true;
  }
  return false;
}

bool CursorShows(const VgaState& vga) {
  if (vga.CursorDisabled()) return false;
  if (vga.CursorStart() > std::min(vga.CursorEnd(), vga.ScanLinesPerRow() - 1)) return false;
  const long position = long(vga.CursorOffset()) - long(vga.DisplayStart());
  return position >= 0 && position < long(TextRows(vga)) * vga.columns;
}

std::optional<std::uint64_t> NextChange(bool cursorShows, bool blinks, std::uint64_t frame) {
  std::optional<std::uint64_t> next;
  if (cursorShows) next = (frame / kCursorHalfPeriodFrames + 1) * kCursorHalfPeriodFrames;
  if (blinks) {
    const std::uint64_t blink = NextBlinkPhase(frame);
    next = next ? std::min(*next, blink) : blink;
  }
  return next;
}

}  // namespace

std::optional<std::uint64_t> NextBlinkChange(const VgaState& vga, std::uint64_t frame) {
  if (vga.IsGraphicsMode()) return std::nullopt;
  return NextChange(CursorShows(vga), SomethingBlinks(vga), frame);
}

bool ScreenWatch::SameRegisters(const VgaState& vga) const {
  return vga.mode == mode_ && vga.columns == columns_ && vga.pixelMask == pixelMask_ && vga.dac == dac_ &&
         vga.attribute == attribute_ && vga.sequencer == sequencer_ && vga.crtc == crtc_;
}

ScreenChange ScreenWatch::Compare(const VgaState& vga, std::uint64_t frame) const {
  if (!noted_ || !SameRegisters(vga)) return ScreenChange::Content;
  std::size_t at = 0;
  bool same = true;
  ForEachWatchedSpan(vga, [&](const std::uint8_t* data, std::size_t bytes) {
    same = same && at + bytes <= memory_.size() && std::memcmp(data, memory_.data() + at, bytes) == 0;
    at += bytes;
  });
  if (!same || at != memory_.size()) return ScreenChange::Content;
  if (graphics_) return ScreenChange::None;
  // The same screen: it looks different only where a blink phase moved on.
  const auto phase = [](std::uint64_t f, int half) { return f / std::uint64_t(half) % 2; };
  if (cursorShows_ && phase(frame, kCursorHalfPeriodFrames) != phase(noteFrame_, kCursorHalfPeriodFrames)) {
    return ScreenChange::Blink;
  }
  if (blinks_ && phase(frame, kBlinkHalfPeriodFrames) != phase(noteFrame_, kBlinkHalfPeriodFrames)) {
    return ScreenChange::Blink;
  }
  return ScreenChange::None;
}

void ScreenWatch::Note(const VgaState& vga, std::uint64_t frame) {
  noted_ = true;
  mode_ = vga.mode;
  columns_ = vga.columns;
  pixelMask_ = vga.pixelMask;
  dac_ = vga.dac;
  attribute_ = vga.attribute;
  sequencer_ = vga.sequencer;
  crtc_ = vga.crtc;
  memory_.clear();  // keeps its room: noting again allocates nothing
  ForEachWatchedSpan(
      vga, [this](const std::uint8_t* data, std::size_t bytes) { memory_.insert(memory_.end(), data, data + bytes); });
  noteFrame_ = frame;
  graphics_ = vga.IsGraphicsMode();
  cursorShows_ = !graphics_ && CursorShows(vga);
  blinks_ = !graphics_ && SomethingBlinks(vga);
}

std::optional<std::uint64_t> ScreenWatch::NextBlinkChangeOfShown(std::uint64_t frame) const {
  if (!noted_ || graphics_) return std::nullopt;
  return NextChange(cursorShows_, blinks_, frame);
}

}  // namespace klv5
