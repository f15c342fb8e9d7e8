// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/render/text_colours.h"

#include "platform/render/frame_renderer.h"

namespace klv5 {

TextColours::TextColours(const VgaState& vga, std::uint64_t frame) {
  // The colour select register gives bits 6-7 of the DAC index; the palette its bits 0-5.
  const std::uint8_t colourSelect = std::uint8_t((vga.attribute[kAttrColourSelect] & kAttrColourSelectHigh) << 4);
  for (int c = 0; c < 16; ++c) {
    palette_[std::size_t(c)] =
        DacColour(vga, std::uint8_t(colourSelect | (vga.attribute[std::size_t(c)] & kAttrPaletteMask)));
  }
  blink_ = vga.BlinkEnabled();
  blinkedOff_ = blink_ && (frame / kBlinkHalfPeriodFrames) % 2 == 1;
  backgroundMask_ = blink_ ? 0x07 : 0x0F;
}

}  // namespace klv5
