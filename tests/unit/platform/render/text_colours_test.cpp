// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/render/text_colours.h"

#include <gtest/gtest.h>

#include "platform/backends/terminal/terminal_screen.h"
#include "platform/pc/video_bios.h"
#include "platform/render/frame_renderer.h"
#include "tests/support/vga_cells.h"

namespace klv5 {
namespace {

using test::Mode;
using test::PutCell;

// The default text colours as the EGA DAC entries show them.
constexpr std::uint32_t kBlue = 0x0000AA, kRed = 0xAA0000, kLightGrey = 0xAAAAAA, kLightBlue = 0x5555FF,
                        kLightRed = 0xFF5555, kYellow = 0xFFFF55;

TEST(TextColours, AttributeBlinkModeAndPhase) {
  struct Case {
    const char* what;
    std::uint8_t attr;
    bool blinkMode;
    std::uint64_t frame;
    CellColours shown;
    // The foreground with the blink phase left out: it stays yellow even in the frames where
    // `shown` has the foreground hidden.
    std::uint32_t litFg;
    bool blinks;
  };
  // Attribute 0x9E has foreground 14, and its upper half is 9. In blink mode bit 7 means blinking
  // and the background is 9 & 7 = 1, blue; otherwise the background is 9, light blue. The phase
  // changes every 16 frames: 15 is on, 16 off, 32 on again. In the off phase the foreground takes
  // the background's colour.
  const Case cases[] = {
      {"plain", 0x1E, true, 0, {kYellow, kBlue}, kYellow, false},
      {"plain, in the off phase", 0x1E, true, 16, {kYellow, kBlue}, kYellow, false},
      {"blinking, last frame on", 0x9E, true, 15, {kYellow, kBlue}, kYellow, true},
      {"blinking, off", 0x9E, true, 16, {kBlue, kBlue}, kYellow, true},
      {"blinking, on again", 0x9E, true, 32, {kYellow, kBlue}, kYellow, true},
      {"blink mode keeps 3 background bits", 0xC7, true, 0, {kLightGrey, kRed}, kLightGrey, true},
      {"bright background", 0x9E, false, 16, {kYellow, kLightBlue}, kYellow, false},
      {"bright background, bits 4-7", 0xC7, false, 0, {kLightGrey, kLightRed}, kLightGrey, false},
  };
  for (const Case& c : cases) {
    auto vga = Mode(0x03);
    SetBlinkEnabled(*vga, c.blinkMode);
    const TextColours colours(*vga, c.frame);
    EXPECT_EQ(colours.Shown(c.attr).fg, c.shown.fg) << c.what;
    EXPECT_EQ(colours.Shown(c.attr).bg, c.shown.bg) << c.what;
    EXPECT_EQ(colours.Lit(c.attr).fg, c.litFg) << c.what;
    // The background does not depend on the phase, so Lit and Shown must agree on it.
    EXPECT_EQ(colours.Lit(c.attr).bg, c.shown.bg) << c.what;
    EXPECT_EQ(colours.Blinks(c.attr), c.blinks) << c.what;
  }
}

TEST(TextColours, PaletteColourSelectAndPixelMaskPickTheDacEntry) {
  auto vga = Mode(0x03);
  vga->attribute[1] = 0x04;  // colour 1 shows DAC entry 4
  EXPECT_EQ(TextColours(*vga, 0).Shown(0x01).fg, kRed);
  vga->attribute[0x14] = 0x04;  // colour select: DAC bits 6-7 are 01, entry 44h
  vga->dac[0x44 * 3 + 0] = 1;
  vga->dac[0x44 * 3 + 1] = 2;
  vga->dac[0x44 * 3 + 2] = 3;
  // Attribute 0x10 has background 1, so it passes through the same palette register as foreground
  // 1 above. Palette value 4 with 01 in bits 6-7 gives entry 44h, whose levels 1, 2 and 3 are
  // widened from 6 bits to 4, 8 and 12.
  EXPECT_EQ(TextColours(*vga, 0).Shown(0x10).bg, 0x04080Cu);
  // Colour select goes back to 0 so that the mask below works on entry 4 and not on 44h.
  vga->attribute[0x14] = 0x00;
  vga->pixelMask = 0x03;  // entry 4 & 3 = entry 0
  EXPECT_EQ(TextColours(*vga, 0).Shown(0x01).fg, 0x000000u);
}

// Every attribute in both blink modes and phases: a full block shows the foreground and a
// blank the background, in the window's picture and in the terminal alike.
TEST(TextColours, TheRendererAndTheTerminalShowTheColoursItGives) {
  const GlyphTable glyphs;
  for (bool blinkMode : {true, false}) {
    // Frame 0 lies in the on phase of blinking and frame 16 in the off phase.
    for (std::uint64_t frame : {0u, 16u}) {
      auto vga = Mode(0x03);
      SetBlinkEnabled(*vga, blinkMode);
      vga->crtc[0x0A] |= 0x20;  // no cursor
      for (int attr = 0; attr < 256; ++attr) {
        // Each attribute takes two neighbouring cells, the full block first and the blank after
        // it. Attribute 100 uses cells 200 and 201, at columns 40 and 41 of row 2; all 512 cells
        // fit in the first seven rows.
        PutCell(*vga, (2 * attr) % 80, (2 * attr) / 80, 0xDB, std::uint8_t(attr));
        PutCell(*vga, (2 * attr + 1) % 80, (2 * attr + 1) / 80, ' ', std::uint8_t(attr));
      }
      FrameImage image;
      RenderFrame(*vga, frame, image);
      TermFrame cells;
      BuildTextFrame(*vga, frame, glyphs, cells);
      const TextColours colours(*vga, frame);
      for (int attr = 0; attr < 256; ++attr) {
        const CellColours want = colours.Shown(std::uint8_t(attr));
        const int block = 2 * attr, blank = 2 * attr + 1;
        // Cells are 9 by 16 pixels in the picture, and the pixel 3 right and 3 down lies inside
        // the glyph. For attribute 100 the block is sampled at x = 40 * 9 + 3 = 363 and y = 2 * 16
        // + 3 = 35.
        EXPECT_EQ(image.At((block % 80) * 9 + 3, (block / 80) * 16 + 3), want.fg) << attr << " frame " << frame;
        EXPECT_EQ(image.At((blank % 80) * 9 + 3, (blank / 80) * 16 + 3), want.bg) << attr << " frame " << frame;
        EXPECT_EQ(cells.at(block % 80, block / 80).fg, want.fg) << attr << " frame " << frame;
        // Only the background is compared for a blank, since its foreground is not visible.
        EXPECT_EQ(cells.at(blank % 80, blank / 80).bg, want.bg) << attr << " frame " << frame;
      }
    }
  }
}

}  // namespace
}  // namespace klv5
