// SPDX-License-Identifier: GPL-2.0-or-later
// Tells whether the picture of the VGA state changed since it was last shown, without
// rendering it: the memory and registers the frame renderer reads, and the blink and
// cursor phases where something on screen blinks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/pc/vga_state.h"

namespace klv5 {

// The first frame after `frame` at which the picture changes by blinking alone (attribute
// bit 7 with blinking on, or a visible text cursor), or nothing when nothing blinks.
std::optional<std::uint64_t> NextBlinkChange(const VgaState& vga, std::uint64_t frame);

// How a frame differs from the one last shown.
enum class ScreenChange {
  None,     // not at all
  Blink,    // only in a blink or cursor phase
  Content,  // in what the program put there (always so before the first frame)
};

class ScreenWatch {
 public:
  ScreenWatch();
  ~ScreenWatch();

  ScreenChange Compare(const VgaState& vga, std::uint64_t frame) const;
  // Notes the frame as shown.
  void Note(const VgaState& vga, std::uint64_t frame);
  // NextBlinkChange of the state last noted, which Compare found unchanged since.
  std::optional<std::uint64_t> NextBlinkChangeOfShown(std::uint64_t frame) const;

 private:
  std::unique_ptr<VgaState> shown_;
  std::uint64_t shownFrame_ = 0;
  bool graphics_ = false;     // of the shown state, worked out once when noted
  bool blinks_ = false;
  bool cursorShows_ = false;
};

}  // namespace klv5
