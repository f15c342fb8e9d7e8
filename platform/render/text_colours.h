// SPDX-License-Identifier: GPL-2.0-or-later
// The colours of text cells in one frame: an attribute's foreground and background through
// the attribute palette, the colour select register, the pixel mask and the DAC, with
// attribute bit 7 as blink or as bright background, and the blink phase of the frame.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/vga_state.h"

namespace klv5 {

// As 0x00RRGGBB.
struct CellColours {
  std::uint32_t fg = 0;
  std::uint32_t bg = 0;
};

class TextColours {
 public:
  // The palette and the blink mode of `vga`, in the blink phase of frame number `frame`.
  TextColours(const VgaState& vga, std::uint64_t frame);

  // The colours of a cell with attribute `attr` in this frame: a blinking cell in the
  // blink's off phase shows its background only.
  CellColours Shown(std::uint8_t attr) const {
    CellColours c = Lit(attr);
    if (blinkedOff_ && (attr & 0x80)) c.fg = c.bg;
    return c;
  }
  // Its colours in the blink's on phase (as the cursor takes its colour).
  CellColours Lit(std::uint8_t attr) const { return {palette_[attr & 0x0F], palette_[(attr >> 4) & backgroundMask_]}; }
  // Whether the cell's foreground blinks (bit 7 set, with blinking on).
  bool Blinks(std::uint8_t attr) const { return blink_ && (attr & 0x80); }

 private:
  std::array<std::uint32_t, 16> palette_{};
  bool blink_ = false;
  bool blinkedOff_ = false;
  std::uint8_t backgroundMask_ = 0x0F;
};

}  // namespace klv5
