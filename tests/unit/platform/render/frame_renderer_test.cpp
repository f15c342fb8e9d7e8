// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/render/frame_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pc/rom_font.h"
#include "platform/pc/video_bios.h"
#include "tests/support/vga_cells.h"

namespace klv5 {
namespace {

// The default text colours as the EGA DAC entries show them.
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kBlue = 0x0000AA;
constexpr std::uint32_t kCyan = 0x00AAAA;
constexpr std::uint32_t kRed = 0xAA0000;
constexpr std::uint32_t kLightGrey = 0xAAAAAA;
constexpr std::uint32_t kDarkGrey = 0x555555;
constexpr std::uint32_t kYellow = 0xFFFF55;
constexpr std::uint32_t kWhite = 0xFFFFFF;

using test::Mode;
using test::PutCell;

// Glyphs are stored one after another at 16 bytes each, so 'A' (41h) starts at byte 1040. The
// pointer goes straight into the ROM table.
const std::uint8_t* RomGlyph(std::uint8_t ch) { return &kRomFont8x16[std::size_t(ch) * 16]; }

// At the default frame 0 both the cursor and blinking text are in their visible phase. Tests that
// want the cursor out of the way pass 8, where it is hidden but blinking text still shows.
FrameImage Render(const VgaState& vga, std::uint64_t frame = 0) {
  FrameImage image;
  RenderFrame(vga, frame, image);
  return image;
}

// Checks the 8 glyph columns of a cell whose top-left pixel is (x0, y0), each glyph pixel
// `scale` pixels wide.
void ExpectGlyphAt(const FrameImage& image, int x0, int y0, const std::uint8_t* glyph, int lines, std::uint32_t fg,
                   std::uint32_t bg, int scale = 1) {
  for (int y = 0; y < lines; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Bit 7 is the leftmost pixel, so column x is tested with 80h shifted right by x.
      const std::uint32_t want = (glyph[y] & (0x80 >> x)) ? fg : bg;
      for (int s = 0; s < scale; ++s) {
        // A failed ASSERT leaves only this helper; the calling test goes on with its next
        // statement.
        ASSERT_EQ(image.At(x0 + x * scale + s, y0 + y), want) << "glyph line " << y << " column " << x;
      }
    }
  }
}

int CountPixels(const FrameImage& image, std::uint32_t colour) {
  int n = 0;
  for (const std::uint32_t p : image.pixels) n += p == colour;
  return n;
}

int CountPixelsNot(const FrameImage& image, std::uint32_t colour) {
  return int(image.pixels.size()) - CountPixels(image, colour);
}

TEST(DacColour, WidensSixBitValuesAndAppliesThePixelMask) {
  auto vga = Mode(0x13);
  struct Case {
    std::uint8_t r, g, b;
    std::uint32_t rgb;
  };
  // Six bits widen to eight by repeating the top two bits at the bottom: 42 gives 168 + 2 = AAh,
  // 21 gives 84 + 1 = 55h, and 63 gives FFh. A plain shift would leave full white at FCh.
  const Case cases[] = {
      {0, 0, 0, 0x000000},
      {63, 63, 63, 0xFFFFFF},
      {42, 21, 1, 0xAA5504},
      {32, 16, 31, 0x82417D},
  };
  for (const Case& c : cases) {
    // Each DAC entry is three bytes in the order red, green, blue, so entry 200 starts at byte
    // 600.
    vga->dac[200 * 3 + 0] = c.r;
    vga->dac[200 * 3 + 1] = c.g;
    vga->dac[200 * 3 + 2] = c.b;
    EXPECT_EQ(DacColour(*vga, 200), c.rgb) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
  vga->pixelMask = 0x0F;
  EXPECT_EQ(DacColour(*vga, 0x1F), kWhite);  // 1Fh & 0Fh = entry 0Fh
  // The mask applies to the index, not to the colour: 200 is C8h, and C8h & 0Fh picks entry 8.
  EXPECT_EQ(DacColour(*vga, 200), DacColour(*vga, 200 & 0x0F));
}

TEST(FrameRendering, FrameSizeFollowsModeCellWidthAndColumns) {
  struct Case {
    std::uint8_t mode;
    bool eightDots;
    int width, height;
  };
  // Text width is columns times dots: 80 * 9 = 720 or 80 * 8 = 640. Mode 01h has 40 columns but
  // doubles each pixel, so it reaches the same widths.
  const Case cases[] = {
      {0x03, false, 720, 400}, {0x03, true, 640, 400},  {0x01, false, 720, 400},
      {0x01, true, 640, 400},  {0x13, false, 320, 200},
  };
  FrameImage image;
  const std::uint32_t* storage = nullptr;
  for (const Case& c : cases) {
    auto vga = Mode(c.mode);
    // Bit 0 of sequencer register 1 selects 8-dot cells.
    if (c.eightDots) vga->sequencer[1] |= 0x01;
    RenderFrame(*vga, 0, image);  // one image reused across sizes
    EXPECT_EQ(image.width, c.width) << "mode " << int(c.mode);
    EXPECT_EQ(image.height, c.height) << "mode " << int(c.mode);
    EXPECT_EQ(image.pixels.size(), std::size_t(c.width) * std::size_t(c.height));
    // The first case has the largest frame, 288000 pixels, so the later ones must fit in its
    // buffer. Putting a smaller frame first would break the pointer check below.
    if (!storage) storage = image.pixels.data();
    EXPECT_EQ(image.pixels.data(), storage) << "no new allocation for a frame no larger than the first";
  }
}

TEST(FrameRendering, GlyphsLandInTheirCellsWithNineAndEightDotCells) {
  for (const bool eightDots : {false, true}) {
    SCOPED_TRACE(eightDots ? "8-dot cells" : "9-dot cells");
    auto vga = Mode(0x03);
    if (eightDots) vga->sequencer[1] |= 0x01;
    const int dots = eightDots ? 8 : 9;
    PutCell(*vga, 1, 1, 'A', 0x1E);    // yellow on blue
    PutCell(*vga, 79, 24, 'g', 0x4F);  // white on red, bottom-right
    const FrameImage image = Render(*vga);
    ExpectGlyphAt(image, 1 * dots, 16, RomGlyph('A'), 16, kYellow, kBlue);
    // With 9 dots the last cell starts at x 711, y 384 and ends on the frame's last pixel, 719,
    // 399.
    ExpectGlyphAt(image, 79 * dots, 24 * 16, RomGlyph('g'), 16, kWhite, kRed);
    if (!eightDots) {
      for (int y = 0; y < 16; ++y) EXPECT_EQ(image.At(17, 16 + y), kBlue) << y;  // 9th column of 'A'
    }
    // The cells to either side stay blank.
    for (int y = 16; y < 32; ++y) {
      // These two are the last column of cell 0 and the first column of cell 2.
      EXPECT_EQ(image.At(dots - 1, y), kBlack);
      EXPECT_EQ(image.At(2 * dots, y), kBlack);
    }
  }
}

TEST(FrameRendering, NinthColumnRepeatsTheEighthOnlyForLineGraphics) {
  auto vga = Mode(0x03);
  // The ROM font's horizontal line: the line of C4h that is fully lit.
  int lineRow = -1;
  for (int y = 0; y < 16; ++y) {
    if (RomGlyph(0xC4)[y] == 0xFF) lineRow = y;
  }
  ASSERT_GE(lineRow, 0);
  PutCell(*vga, 0, 0, 0xC4, 0x07);
  PutCell(*vga, 1, 0, 'A', 0x17);
  FrameImage image = Render(*vga);
  // Column 7 is the glyph's own eighth pixel; column 8 is the copy made for line graphics.
  EXPECT_EQ(image.At(7, lineRow), kLightGrey);
  EXPECT_EQ(image.At(8, lineRow), kLightGrey);
  for (int y = 0; y < 16; ++y) EXPECT_EQ(image.At(9 + 8, y), kBlue) << "9th column of 'A', line " << y;

  // Bit 2 of attribute register 10h controls the copy. With it clear, the ninth column takes the
  // background colour even for C4h.
  vga->attribute[0x10] &= std::uint8_t(~0x04);  // line graphics off
  image = Render(*vga);
  EXPECT_EQ(image.At(7, lineRow), kLightGrey);
  EXPECT_EQ(image.At(8, lineRow), kBlack);

  // Every glyph with only its 8th column lit in lines 0-7 and all but the 8th in lines 8-15:
  // exactly C0h-DFh carry the 8th column into the 9th.
  auto edges = Mode(0x03);
  std::vector<std::uint8_t> font(256 * 16);
  for (std::size_t i = 0; i < font.size(); ++i) font[i] = (i % 16) < 8 ? 0x01 : 0xFE;
  LoadUserFont(*edges, font.data(), 16, 0, 256, 0);
  // Codes fill rows of 80, so C0h (192) goes to column 32 of row 2, and its ninth column is at x
  // 296.
  for (int ch = 0; ch < 256; ++ch) PutCell(*edges, ch % 80, ch / 80, std::uint8_t(ch), 0x07);
  image = Render(*edges, 8);  // cursor phase off
  for (int ch = 0; ch < 256; ++ch) {
    const int x = (ch % 80) * 9 + 8, y = (ch / 80) * 16;
    EXPECT_EQ(image.At(x, y + 5), (ch >= 0xC0 && ch <= 0xDF) ? kLightGrey : kBlack) << "character " << ch;
    EXPECT_EQ(image.At(x, y + 12), kBlack) << "character " << ch;
  }
}

TEST(FrameRendering, BlinkingForegroundOrBrightBackground) {
  auto vga = Mode(0x03);
  const std::uint8_t* glyph = RomGlyph('A');
  // The top bit of attribute 87h means blinking while blink is enabled: light grey on black that
  // comes and goes.
  PutCell(*vga, 2, 0, 'A', 0x87);
  // One lit and one unlit pixel of the glyph.
  int litX = -1, litY = -1, darkX = -1, darkY = -1;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (glyph[y] & (0x80 >> x)) {
        // Later matches overwrite earlier ones, so the last lit and the last unlit pixel are kept.
        litX = x, litY = y;
      } else {
        darkX = x, darkY = y;
      }
    }
  }
  ASSERT_GE(litX, 0);
  ASSERT_GE(darkX, 0);

  struct Case {
    std::uint64_t frame;
    bool foregroundShown;
  };
  // Text is shown for 16 frames and hidden for 16, so the cases sit on the edges of that 32-frame
  // cycle: 47 is frame 15 of its cycle and shown, 48 is frame 16 and hidden.
  const Case cases[] = {{0, true}, {15, true}, {16, false}, {31, false}, {32, true}, {47, true}, {48, false}};
  for (const Case& c : cases) {
    const FrameImage image = Render(*vga, c.frame);
    // Cell 2 starts at x 18. In the hidden phase its lit pixels take the background colour.
    EXPECT_EQ(image.At(18 + litX, litY), c.foregroundShown ? kLightGrey : kBlack) << "frame " << c.frame;
    EXPECT_EQ(image.At(18 + darkX, darkY), kBlack) << "frame " << c.frame;
  }

  // With blink off, the same top bit belongs to the background: 87h becomes foreground 7 on
  // background 8, dark grey, in each frame.
  SetBlinkEnabled(*vga, false);
  for (const Case& c : cases) {
    const FrameImage image = Render(*vga, c.frame);
    EXPECT_EQ(image.At(18 + litX, litY), kLightGrey) << "frame " << c.frame;
    EXPECT_EQ(image.At(18 + darkX, darkY), kDarkGrey) << "frame " << c.frame;
    EXPECT_EQ(image.At(18 + 8, darkY), kDarkGrey) << "frame " << c.frame;  // 9th column
  }
}

TEST(FrameRendering, UserFontReplacesRomGlyphsUntilTheNextModeSet) {
  auto vga = Mode(0x03);
  std::array<std::uint8_t, 16> checker{};
  for (int y = 0; y < 16; ++y) checker[std::size_t(y)] = (y % 2) ? 0x55 : 0xAA;
  // A count of 1 starting at 'A' replaces that glyph alone, so 'B' must still come from the ROM
  // font.
  LoadUserFont(*vga, checker.data(), 16, 0, 1, 'A');
  PutCell(*vga, 0, 0, 'A', 0x07);
  PutCell(*vga, 1, 0, 'B', 0x07);
  FrameImage image = Render(*vga, 8);
  ExpectGlyphAt(image, 0, 0, checker.data(), 16, kLightGrey, kBlack);
  ExpectGlyphAt(image, 9, 0, RomGlyph('B'), 16, kLightGrey, kBlack);

  SetVideoMode(*vga, 0x03);
  // The mode set also blanks the text memory, so the character has to be written again.
  PutCell(*vga, 0, 0, 'A', 0x07);
  image = Render(*vga, 8);
  ExpectGlyphAt(image, 0, 0, RomGlyph('A'), 16, kLightGrey, kBlack);
}

TEST(FrameRendering, EightLineFontGivesFiftyRows) {
  auto vga = Mode(0x03);
  std::vector<std::uint8_t> font(256 * 8, 0x00);
  for (int y = 0; y < 8; ++y) font[std::size_t('X') * 8 + std::size_t(y)] = std::uint8_t((0x80 >> y) | (0x01 << y));
  LoadUserFont(*vga, font.data(), 8, 0, 256, 0);
  ASSERT_EQ(vga->ScanLinesPerRow(), 8);
  // 400 lines of 8-line cells make 50 rows, so row 49 is the last, starting at y 392.
  PutCell(*vga, 3, 49, 'X', 0x0E);
  const FrameImage image = Render(*vga, 8);
  ExpectGlyphAt(image, 27, 392, &font[std::size_t('X') * 8], 8, kYellow, kBlack);
  EXPECT_EQ(CountPixelsNot(image, kBlack), 8 * 2);  // two lit pixels a line, nothing else
}

TEST(FrameRendering, ThirtyTwoLineCellsCutTheLastRowShort) {
  auto vga = Mode(0x03);
  std::vector<std::uint8_t> font(256 * 32, 0x00);
  std::uint8_t* glyph = &font[std::size_t('X') * 32];
  // One lit pixel a line makes the total easy to count: 32 from the whole cell and 16 from the cut
  // one.
  for (int y = 0; y < 32; ++y) glyph[y] = std::uint8_t(0x80 >> (y % 8));
  LoadUserFont(*vga, font.data(), 32, 0, 256, 0);
  ASSERT_EQ(vga->ScanLinesPerRow(), 32);
  PutCell(*vga, 0, 0, 'X', 0x0F);
  PutCell(*vga, 2, 12, 'X', 0x0F);  // the 13th row: only its top 16 lines fit in 400
  FrameImage image;
  // The image already has the right size, so resizing it cannot clear the old pixels; the renderer
  // has to write each one.
  image.width = 720;
  image.height = 400;
  image.pixels.assign(720 * 400, 0x123456);  // stale content must all be overdrawn
  RenderFrame(*vga, 8, image);
  ExpectGlyphAt(image, 0, 0, glyph, 32, kWhite, kBlack);
  ExpectGlyphAt(image, 18, 384, glyph, 16, kWhite, kBlack);
  EXPECT_EQ(CountPixelsNot(image, kBlack), 32 + 16);
}

TEST(FrameRendering, CursorCoversItsScanLinesInTheVisiblePhase) {
  struct Case {
    std::uint16_t cx;
    int first, last;  // lines covered; first > last: no cursor
  };
  const Case cases[] = {
      {0x0607, 13, 14},  // the mode set's shape
      {0x0506, 13, 14},
      {0x0007, 0, 15},
      {0x2607, 1, 0},  // bit 5: off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "CX=" << std::hex << c.cx);
    auto vga = Mode(0x03);
    SetCursorShape(*vga, c.cx);
    SetCursorPosition(*vga, 5, 3);
    // A space leaves the whole cell blue, so any yellow pixel belongs to the cursor, which takes
    // the cell's foreground colour.
    PutCell(*vga, 5, 3, ' ', 0x1E);
    for (const std::uint64_t frame : {0, 7, 8, 15, 16}) {
      const FrameImage image = Render(*vga, frame);
      // The cursor is on for 8 frames and off for 8, half the period of blinking text.
      const bool phaseOn = (frame % 16) < 8;
      for (int line = 0; line < 16; ++line) {
        const bool covered = phaseOn && line >= c.first && line <= c.last;
        for (int x = 0; x < 9; ++x) {
          ASSERT_EQ(image.At(45 + x, 48 + line), covered ? kYellow : kBlue)
              << "frame " << frame << " line " << line << " column " << x;
        }
      }
      const int cursorPixels = phaseOn && c.first <= c.last ? (c.last - c.first + 1) * 9 : 0;
      EXPECT_EQ(CountPixels(image, kYellow), cursorPixels) << "frame " << frame;
      EXPECT_EQ(CountPixels(image, kBlue), 9 * 16 - cursorPixels) << "frame " << frame;
    }
  }
}

TEST(FrameRendering, CursorFromCrtcRegisters) {
  auto vga = Mode(0x03);
  SetCursorPosition(*vga, 0, 0);
  struct Case {
    std::uint8_t start, end;
    int lines;  // lit scan lines at the top-left cell
  };
  const Case cases[] = {{2, 20, 14}, {15, 15, 1}, {10, 5, 0}, {16, 31, 0}, {0x20 | 3, 4, 0}};
  for (const Case& c : cases) {
    vga->crtc[0x0A] = c.start;
    vga->crtc[0x0B] = c.end;
    const FrameImage image = Render(*vga, 0);
    EXPECT_EQ(CountPixelsNot(image, kBlack), c.lines * 9) << int(c.start) << "-" << int(c.end);
    if (c.lines > 0) {
      EXPECT_EQ(image.At(0, c.start & 0x1F), kLightGrey);
      EXPECT_EQ(image.At(8, 15), kLightGrey);
    }
  }
}

TEST(FrameRendering, DisplayStartScrollsTheScreenAndTheCursorWithIt) {
  auto vga = Mode(0x03);
  PutCell(*vga, 0, 1, 0xDB, 0x0C);  // memory row 1
  SetCursorPosition(*vga, 4, 1);
  // The display start counts cells, not bytes, with the high byte in 0Ch and the low byte in 0Dh.
  vga->crtc[0x0C] = 0;
  vga->crtc[0x0D] = 80;  // start at row 1
  FrameImage image = Render(*vga);
  for (int y = 0; y < 16; ++y) EXPECT_EQ(image.At(0, y), 0xFF5555u) << y;
  EXPECT_EQ(image.At(36, 13), kLightGrey);  // cursor moved up with the text
  // The full block DBh is in the line graphics range, so it fills all 9 columns: 144 pixels, plus
  // 18 for the cursor.
  EXPECT_EQ(CountPixelsNot(image, kBlack), 9 * 16 + 2 * 9);

  // The cursor is now at cell 4, before the first shown cell, 80.
  SetCursorPosition(*vga, 4, 0);  // above the display start: not shown
  image = Render(*vga);
  EXPECT_EQ(CountPixelsNot(image, kBlack), 9 * 16);
}

TEST(FrameRendering, ModeSetRestoresTextPaletteDacAndFont) {
  auto clean = Mode(0x03);
  const FrameImage expected = Render(*clean);
  EXPECT_EQ(CountPixelsNot(expected, kBlack), 2 * 9);  // only the cursor on a blank screen

  auto vga = Mode(0x03);
  // From here on, the state that the mode set must restore is filled with patterns: text, palette,
  // DAC, font, pixel mask and display start.
  for (std::size_t i = 0; i < kTextMemorySize; ++i) vga->textMemory[i] = std::uint8_t(i * 7 + 3);
  for (int i = 0; i < 16; ++i) vga->attribute[std::size_t(i)] = std::uint8_t(63 - i);
  vga->attribute[0x14] = 0x0C;
  for (std::size_t i = 0; i < vga->dac.size(); ++i) vga->dac[i] = std::uint8_t(i % 64);
  for (std::size_t i = 0; i < vga->font.size(); ++i) vga->font[i] = std::uint8_t(i * 13);
  vga->pixelMask = 0x0F;
  vga->crtc[0x0D] = 55;
  SetVideoMode(*vga, 0x03);

  for (std::size_t i = 0; i < kTextMemorySize; i += 2) {
    ASSERT_EQ(vga->textMemory[i], 0x20) << i;
    ASSERT_EQ(vga->textMemory[i + 1], 0x07) << i;
  }
  // At frame 0 the cursor is part of the comparison. A display start left at 55 would push it off
  // the screen and make the frames differ.
  EXPECT_EQ(Render(*vga).pixels, expected.pixels);
  // A blank screen says little about the font, so one ROM glyph is checked as well.
  PutCell(*vga, 0, 0, 'A', 0x07);
  ExpectGlyphAt(Render(*vga, 8), 0, 0, RomGlyph('A'), 16, kLightGrey, kBlack);
}

TEST(FrameRendering, TextColoursGoThroughAttributePaletteAndDac) {
  auto vga = Mode(0x03);
  PutCell(*vga, 0, 0, 0xDB, 0x01);  // full block: blue
  PutCell(*vga, 1, 0, ' ', 0x30);   // cyan background
  EXPECT_EQ(Render(*vga).At(3, 3), kBlue);

  vga->dac[1 * 3 + 0] = 63;  // DAC entry 1 turns blue text red
  vga->dac[1 * 3 + 1] = 0;
  vga->dac[1 * 3 + 2] = 0;
  FrameImage image = Render(*vga);
  EXPECT_EQ(image.At(3, 3), 0xFF0000u);
  // The second cell's background goes through entry 3, so the change to entry 1 must leave it
  // alone.
  EXPECT_EQ(image.At(12, 3), kCyan);

  vga->attribute[1] = 0x04;  // palette entry 1 now points at DAC entry 4
  // The attribute's colour number picks a palette entry, and that picks the DAC entry: 1 now leads
  // to 4, which is red.
  EXPECT_EQ(Render(*vga).At(3, 3), kRed);

  // Bits 2 and 3 of this register become bits 6 and 7 of the DAC index, so palette value 04h
  // becomes 40h + 04h = 44h.
  vga->attribute[0x14] = 0x04;  // colour select bits 6-7: DAC entry 44h
  vga->dac[0x44 * 3 + 0] = 1;
  vga->dac[0x44 * 3 + 1] = 2;
  vga->dac[0x44 * 3 + 2] = 3;
  EXPECT_EQ(Render(*vga).At(3, 3), 0x04080Cu);
  // Back to 0, so that the next check depends on the pixel mask alone.
  vga->attribute[0x14] = 0x00;

  vga->pixelMask = 0x03;  // attribute 3 (cyan) of DAC entry 03h & 03h; 04h & 03h = 0 (black)
  image = Render(*vga);
  EXPECT_EQ(image.At(3, 3), kBlack);
  EXPECT_EQ(image.At(12, 3), kCyan);
  vga->pixelMask = 0xFF;

  // A fade of DAC entries 0-63 to black takes the whole screen with it.
  for (std::size_t i = 0; i < 64 * 3; ++i) vga->dac[i] = 0;
  EXPECT_EQ(CountPixelsNot(Render(*vga), kBlack), 0);
}

TEST(FrameRendering, Mode13hPixelsTakeTheDacColours) {
  auto vga = Mode(0x13);
  // Pixels lie in rows of 320 bytes, so x, y is at y * 320 + x; byte 63999 is 319, 199, the last
  // one on screen.
  vga->videoMemory[0] = 1;
  vga->videoMemory[319] = 2;
  vga->videoMemory[320] = 3;
  vga->videoMemory[100 * 320 + 160] = 0x28;
  vga->videoMemory[63999] = 255;
  vga->dac[255 * 3 + 0] = 10;
  vga->dac[255 * 3 + 1] = 20;
  vga->dac[255 * 3 + 2] = 30;
  vga->videoMemory[64000] = 15;  // beyond the screen
  FrameImage image = Render(*vga, 16);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  EXPECT_EQ(image.At(0, 0), kBlue);
  EXPECT_EQ(image.At(319, 0), 0x00AA00u);
  EXPECT_EQ(image.At(0, 1), kCyan);
  EXPECT_EQ(image.At(160, 100), DacColour(*vga, 0x28));
  // 10, 20 and 30 widen to 28h, 51h and 79h.
  EXPECT_EQ(image.At(319, 199), 0x285179u);
  // Five pixels were set on screen; a sixth would mean that one was drawn out of place.
  EXPECT_EQ(CountPixelsNot(image, kBlack), 5);

  vga->dac[1 * 3 + 0] = 63;
  vga->pixelMask = 0x7F;  // FFh shows entry 7Fh
  image = Render(*vga);
  // Only the red part of entry 1 changed, so its blue stays at AAh.
  EXPECT_EQ(image.At(0, 0), 0xFF00AAu);
  EXPECT_EQ(image.At(319, 199), DacColour(*vga, 0x7F));
  // If entry 7Fh had the same colour as entry 255, the check above would pass without the mask.
  EXPECT_NE(DacColour(*vga, 0x7F), 0x285179u);
}

TEST(FrameRendering, FortyColumnModeDoublesEveryPixel) {
  auto vga = Mode(0x01);
  PutCell(*vga, 0, 0, 0xC4, 0x0F);
  PutCell(*vga, 1, 0, 'A', 0x1E);
  PutCell(*vga, 39, 24, 'w', 0x07);
  SetCursorPosition(*vga, 2, 0);
  const FrameImage image = Render(*vga);
  ASSERT_EQ(image.width, 720);
  // Cells are 18 pixels wide here, so cell 1 starts at x 18 and each glyph column covers two
  // pixels.
  ExpectGlyphAt(image, 18, 0, RomGlyph('A'), 16, kYellow, kBlue, 2);
  ExpectGlyphAt(image, 39 * 18, 24 * 16, RomGlyph('w'), 16, kLightGrey, kBlack, 2);
  for (int y = 0; y < 16; ++y) {
    const std::uint32_t ninth = RomGlyph(0xC4)[y] & 0x01 ? kWhite : kBlack;
    // Glyph column 8 is doubled to x 16 and 17 in cell 0, and to 34 and 35 in cell 1. Only the
    // line character carries its eighth column over.
    EXPECT_EQ(image.At(16, y), ninth) << y;
    EXPECT_EQ(image.At(17, y), ninth) << y;
    EXPECT_EQ(image.At(34, y), kBlue) << y;
    EXPECT_EQ(image.At(35, y), kBlue) << y;
  }
  for (int x = 36; x < 54; ++x) EXPECT_EQ(image.At(x, 13), kLightGrey) << x;  // cursor, 18 wide
  EXPECT_EQ(image.At(54, 13), kBlack);
}

TEST(FrameRendering, ReadsWrapInsideTextMemory) {
  auto vga = Mode(0x03);
  // A cell takes two bytes, the character and then its attribute, so the memory holds half as many
  // cells as bytes.
  constexpr int kLastCell = int(kTextMemorySize / 2) - 1;
  vga->textMemory[std::size_t(kLastCell) * 2] = 0xDB;
  vga->textMemory[std::size_t(kLastCell) * 2 + 1] = 0x0E;
  vga->textMemory[0] = 0xDB;
  vga->textMemory[1] = 0x0C;
  vga->crtc[0x0C] = std::uint8_t(kLastCell >> 8);
  // The cast keeps the low byte; the high byte went to 0Ch above.
  vga->crtc[0x0D] = std::uint8_t(kLastCell);
  const FrameImage image = Render(*vga, 8);
  EXPECT_EQ(image.At(4, 4), kYellow);        // the last cell
  // The second cell on screen lies past the end of memory, so it has to be read from offset 0.
  EXPECT_EQ(image.At(9 + 4, 4), 0xFF5555u);  // then the first
  EXPECT_EQ(CountPixelsNot(image, kBlack), 2 * 9 * 16);
}

TEST(FrameRendering, HostileRegistersStayInsideMemory) {
  auto vga = Mode(0x03);
  for (std::size_t i = 0; i < kTextMemorySize; ++i) vga->textMemory[i] = std::uint8_t(i * 31 + 7);
  vga->crtc[0x09] = 0xFF;  // 32 scan lines
  vga->crtc[0x0A] = 0x00;
  vga->crtc[0x0B] = 0xFF;
  vga->crtc[0x0C] = 0xFF;  // display start FFFFh
  vga->crtc[0x0D] = 0xFF;
  vga->crtc[0x0E] = 0xFF;  // cursor FFFFh
  vga->crtc[0x0F] = 0xFF;
  vga->attribute.fill(0xFF);
  // Bit 0 stays clear because it would select graphics, and bit 0 of sequencer register 1 below
  // stays clear to keep 9-dot cells.
  vga->attribute[0x10] = 0xFE;  // text, everything else on
  vga->sequencer[1] = 0xFE;
  vga->pixelMask = 0xFF;
  for (const int columns : {80, 255, 1, 0, 40}) {
    vga->columns = std::uint8_t(columns);
    // The largest frame number checks that the blink and cursor phases can be worked out from any
    // value.
    for (const std::uint64_t frame : {0ull, 16ull, ~0ull}) {
      const FrameImage image = Render(*vga, frame);
      // Up to 40 columns the pixels are doubled: 40 gives 720, 1 gives 18 and 0 an empty width,
      // while 255 gives 2295. The height stays at 400 in each case.
      EXPECT_EQ(image.width, columns * 9 * (columns <= 40 ? 2 : 1));
      EXPECT_EQ(image.height, 400);
    }
  }
  // The cursor one cell past the display start, at the very end of the register range.
  vga->columns = 80;
  vga->crtc[0x0C] = 0xFF;
  vga->crtc[0x0D] = 0xFE;
  // The cursor registers still hold FFFFh from above, so only the display start moves. The check
  // is on the size alone, as the memory holds a pattern with no expected picture.
  EXPECT_EQ(Render(*vga).width, 720);
}

}  // namespace
}  // namespace klv5
