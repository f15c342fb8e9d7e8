// SPDX-License-Identifier: GPL-2.0-or-later
// The video BIOS: mode sets, the cursor's shape, blink and font calls, teletype output.
#include <gtest/gtest.h>

#include "platform/pc/default_palettes.h"
#include "platform/pc/rom_font.h"
#include "platform/pc/video_bios.h"
#include "tests/support/text_mode_vga.h"

namespace klv5 {
namespace {

using test::TextModeVga;

TEST(VideoModeSet, TextModeResetsWhatTheBiosResets) {
  VgaState vga = TextModeVga();
  // Spoil everything a mode set restores.
  vga.textMemory.fill(0x41);
  // Each value differs from what the mode set loads, so a part it failed to reset would show up in
  // the checks below.
  vga.dac.fill(0x3F);
  vga.pixelMask = 0x0F;
  vga.font.fill(0xAA);
  vga.attribute[1] = 0x3F;
  SetBlinkEnabled(vga, false);
  vga.sequencer[1] = 0x01;
  SetCursorShape(vga, 0x2607);
  SetCursorPosition(vga, 10, 5);

  SetVideoMode(vga, 0x03);
  // The whole of text memory is checked, not only the page on the screen: every cell has to be a
  // space with attribute 07h.
  for (std::size_t i = 0; i < kTextMemorySize; i += 2) {
    ASSERT_EQ(vga.textMemory[i], 0x20) << i;
    ASSERT_EQ(vga.textMemory[i + 1], 0x07) << i;
  }
  EXPECT_EQ(vga.pixelMask, 0xFF);
  EXPECT_TRUE(std::equal(EgaDacColours().begin(), EgaDacColours().end(), vga.dac.begin()));
  // The first entry past the 64 EGA colours. It was filled with 3Fh above, so a zero shows that
  // the mode set clears it too.
  EXPECT_EQ(vga.dac[64 * 3], 0);
  EXPECT_TRUE(std::equal(kTextAttributePalette.begin(), kTextAttributePalette.end(), vga.attribute.begin()));
  EXPECT_EQ(vga.Glyph(0x41)[4], kRomFont8x16[0x41 * 16 + 4]);
  EXPECT_TRUE(vga.BlinkEnabled());
  EXPECT_EQ(vga.DotsPerCell(), 9);
  EXPECT_EQ(vga.ScanLinesPerRow(), 16);
  EXPECT_FALSE(vga.CursorDisabled());
  EXPECT_EQ(vga.CursorStart(), 13);
  EXPECT_EQ(vga.CursorEnd(), 14);
  EXPECT_EQ(vga.cursorColumn, 0);
  EXPECT_EQ(vga.cursorRow, 0);
  EXPECT_EQ(vga.columns, 80);
}

TEST(VideoModeSet, DefaultPalettesHoldTheKnownColours) {
  // Text colour 6 goes through palette entry 14h to brown (42, 21, 0); colour 9 to (21, 21, 63).
  const auto& ega = EgaDacColours();
  EXPECT_EQ(ega[0x14 * 3 + 0], 42);
  EXPECT_EQ(ega[0x14 * 3 + 1], 21);
  EXPECT_EQ(ega[0x14 * 3 + 2], 0);
  EXPECT_EQ(ega[0x39 * 3 + 0], 21);
  EXPECT_EQ(ega[0x39 * 3 + 2], 63);
  const auto& vga = StandardVgaDacColours();
  // One palette entry as its red, green and blue, each from 0 to 63.
  auto rgb = [&](int i) { return std::array<int, 3>{vga[i * 3], vga[i * 3 + 1], vga[i * 3 + 2]}; };
  EXPECT_EQ(rgb(1), (std::array<int, 3>{0, 0, 42}));
  EXPECT_EQ(rgb(6), (std::array<int, 3>{42, 21, 0}));
  EXPECT_EQ(rgb(15), (std::array<int, 3>{63, 63, 63}));
  EXPECT_EQ(rgb(31), (std::array<int, 3>{63, 63, 63}));
  EXPECT_EQ(rgb(32), (std::array<int, 3>{0, 0, 63}));
  EXPECT_EQ(rgb(40), (std::array<int, 3>{63, 0, 0}));
  EXPECT_EQ(rgb(44), (std::array<int, 3>{63, 63, 0}));
  EXPECT_EQ(rgb(48), (std::array<int, 3>{0, 63, 0}));
  EXPECT_EQ(rgb(52), (std::array<int, 3>{0, 63, 63}));
  EXPECT_EQ(rgb(55), (std::array<int, 3>{0, 16, 63}));
  // Entry 104 is 72 after entry 32: the same pure blue, at 28 instead of 63.
  EXPECT_EQ(rgb(104), (std::array<int, 3>{0, 0, 28}));
  EXPECT_EQ(rgb(247), (std::array<int, 3>{11, 12, 16}));
  EXPECT_EQ(rgb(248), (std::array<int, 3>{0, 0, 0}));
}

TEST(VideoModeSet, Mode13ClearsVideoMemoryAndLoadsThe256ColourPalette) {
  VgaState vga = TextModeVga();
  vga.videoMemory.fill(9);
  SetVideoMode(vga, 0x13);
  EXPECT_TRUE(vga.IsGraphicsMode());
  EXPECT_EQ(vga.mode, 0x13);
  EXPECT_TRUE(std::all_of(vga.videoMemory.begin(), vga.videoMemory.end(), [](auto b) { return b == 0; }));
  EXPECT_TRUE(std::equal(vga.dac.begin(), vga.dac.end(), StandardVgaDacColours().begin()));

  // The memory has to be filled again, since the mode set above cleared it. 93h is mode 13h with
  // bit 7 added.
  vga.videoMemory.fill(9);
  SetVideoMode(vga, 0x93);  // bit 7: keep the memory
  EXPECT_EQ(vga.videoMemory[100], 9);
}

TEST(VideoModeSet, FortyColumnMode) {
  VgaState vga = TextModeVga();
  SetVideoMode(vga, 0x01);
  EXPECT_EQ(vga.columns, 40);
  EXPECT_EQ(vga.DotsPerCell(), 9);
  EXPECT_FALSE(vga.IsGraphicsMode());
}

// A mode that is not supported has to leave the screen wholly alone. Had 12h been treated as a
// mode set, the X would have been cleared.
TEST(VideoModeSet, UnknownModesAreIgnored) {
  VgaState vga = TextModeVga();
  vga.textMemory[0] = 'X';
  SetVideoMode(vga, 0x12);
  EXPECT_EQ(vga.mode, 0x03);
  EXPECT_EQ(vga.textMemory[0], 'X');
}

// A cursor shape as the program passes it in CX, start line in the high byte and end line in the
// low, and the lines it should come out as. For a hidden cursor `start` and `end` are not checked.
struct CursorCase {
  std::uint16_t cx;
  bool hidden;
  int start, end;
};

class CursorEmulation : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorEmulation, FitsCgaScanLinesToTheSixteenLineCell) {
  VgaState vga = TextModeVga();
  const CursorCase c = GetParam();
  SetCursorShape(vga, c.cx);
  EXPECT_EQ(vga.CursorDisabled(), c.hidden);
  if (!c.hidden) {
    EXPECT_EQ(vga.CursorStart(), c.start);
    EXPECT_EQ(vga.CursorEnd(), c.end);
  }
  EXPECT_EQ(vga.cursorShape, c.cx);  // AH=03h reports what was set
}

INSTANTIATE_TEST_SUITE_P(Shapes, CursorEmulation,
                         ::testing::Values(CursorCase{0x0607, false, 13, 14},  // the mode's own
                                           CursorCase{0x0506, false, 13, 14},  // the program's ShowCursor
                                           CursorCase{0x2607, true, 0, 0},     // HideCursor
                                           CursorCase{0x0007, false, 0, 15},   // CGA full block
                                           CursorCase{0x0407, false, 8, 15},   // CGA half block
                                           CursorCase{0x0D0E, false, 13, 14},  // already VGA lines
                                           CursorCase{0x0003, false, 0, 3}));  // small values stay

TEST(VideoBios, BlinkAndFontCalls) {
  VgaState vga = TextModeVga();
  CpuRegs r;
  // AX=1003h with BL=0 turns blinking off, so bit 7 of an attribute means a bright background.
  r.ax = 0x1003;
  r.bx = 0x0000;
  VideoBiosInterrupt(vga, r);
  EXPECT_FALSE(vga.BlinkEnabled());

  // A font of 256 glyphs at 16 bytes each, blank but for one byte in the glyph of 41h.
  std::array<std::uint8_t, 4096> font{};
  font[0x41 * 16 + 3] = 0x81;
  r = {};
  r.ax = 0x1110;
  // BH is the height of a glyph, 16 lines, and BL the font block, 0. CX counts the glyphs and DX
  // is the first character to load.
  r.bx = 0x1000;
  r.cx = 256;
  r.dx = 0;
  r.esBp = font.data();
  VideoBiosInterrupt(vga, r);
  EXPECT_EQ(vga.Glyph(0x41)[3], 0x81);
  EXPECT_EQ(vga.Glyph(0x41)[4], 0);
  EXPECT_EQ(vga.ScanLinesPerRow(), 16);
  EXPECT_EQ(vga.rows, 25);

  r = {};
  // AH=00h is a mode set. Setting mode 3 again undoes both calls above: the ROM font is back and
  // blinking is on.
  r.ax = 0x0003;
  VideoBiosInterrupt(vga, r);
  EXPECT_EQ(vga.Glyph(0x41)[4], kRomFont8x16[0x41 * 16 + 4]);
  EXPECT_TRUE(vga.BlinkEnabled());
}

TEST(VideoBios, TeletypeKeepsAttributesAndScrolls) {
  VgaState vga = TextModeVga();
  // Teletype output writes only the character byte, so the colour already in the cell, 4Eh, has to
  // survive.
  vga.textMemory[1] = 0x4E;
  CpuRegs r;
  r.ax = 0x0E00 | 'Q';
  VideoBiosInterrupt(vga, r);
  EXPECT_EQ(vga.textMemory[0], 'Q');
  EXPECT_EQ(vga.textMemory[1], 0x4E);
  EXPECT_EQ(vga.cursorColumn, 1);

  // Column 79 of row 24 is the last cell of the screen, and writing there moves the cursor past
  // the end.
  SetCursorPosition(vga, 79, 24);
  vga.textMemory[2 * 80] = 'R';  // row 2 becomes row 1
  TeletypeOutput(vga, 'Z');      // the last cell: the screen scrolls
  // The Z was written in row 24 and the scroll carried it up to row 23, still in column 79. The R
  // went from byte 160, the start of the second row, to byte 0. The cursor stays on the bottom
  // row, back at column 0.
  EXPECT_EQ(vga.textMemory[80 * 2 * 23 + 79 * 2], 'Z');
  EXPECT_EQ(vga.textMemory[0], 'R');
  EXPECT_EQ(vga.cursorRow, 24);
  EXPECT_EQ(vga.cursorColumn, 0);
}

}  // namespace
}  // namespace klv5
