// SPDX-License-Identifier: GPL-2.0-or-later
// Tells whether the VGA's picture changed since it was last noted, without rendering it: by
// the memory and registers a picture is made of, and by the blink and cursor phases where
// something on screen blinks. Whoever needs to know keeps its own watch (the machine's idle
// check, each display backend), so each compares with what it saw last.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pc/vga_state.h"

namespace klv5 {

// The first frame after `frame` in which blinking text (attribute bit 7) shows its other
// phase.
inline std::uint64_t NextBlinkPhase(std::uint64_t frame) {
  return (frame / kBlinkHalfPeriodFrames + 1) * kBlinkHalfPeriodFrames;
}

// The first frame after `frame` at which the picture changes by blinking alone (attribute
// bit 7 with blinking on, or a visible text cursor), or nothing when nothing blinks.
std::optional<std::uint64_t> NextBlinkChange(const VgaState& vga, std::uint64_t frame);

// How a frame differs from the one last noted.
enum class ScreenChange {
  None,     // not at all
  Blink,    // only in a blink or cursor phase
  Content,  // in what the program put there (always so before the first note)
};

// What is watched: the mode, the DAC and pixel mask, the attribute, sequencer and CRT
// controller registers; in mode 13h the 64000 bytes of the picture; in text modes the cells
// on screen from the display start, font block 0, and text page 0 (80 x 25 cells from the
// start of text memory, where the BIOS and the console write: a program at work there is
// busy even where the display start or a 40-column mode leaves part of it off the screen).
class ScreenWatch {
 public:
  ScreenChange Compare(const VgaState& vga, std::uint64_t frame) const;
  // Notes the state as seen in frame `frame`.
  void Note(const VgaState& vga, std::uint64_t frame);
  // Forgets what was noted: the next Compare finds Content.
  void Forget() { noted_ = false; }
  // NextBlinkChange of the state last noted, which Compare found unchanged since.
  std::optional<std::uint64_t> NextBlinkChangeOfShown(std::uint64_t frame) const;

 private:
  bool SameRegisters(const VgaState& vga) const;

  bool noted_ = false;
  // The registers of the noted state.
  std::uint8_t mode_ = 0;
  std::uint8_t columns_ = 0;
  std::uint8_t pixelMask_ = 0;
  decltype(VgaState::dac) dac_{};
  decltype(VgaState::attribute) attribute_{};
  decltype(VgaState::sequencer) sequencer_{};
  decltype(VgaState::crtc) crtc_{};
  std::vector<std::uint8_t> memory_;  // the watched memory, one span after another
  std::uint64_t noteFrame_ = 0;
  bool graphics_ = false;  // of the noted state, worked out once when noted
  bool blinks_ = false;
  bool cursorShows_ = false;
};

}  // namespace klv5
