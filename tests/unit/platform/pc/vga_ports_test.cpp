// SPDX-License-Identifier: GPL-2.0-or-later
// The VGA's ports: the DAC's read and write cycles, the sequencer, the attribute controller.
#include <gtest/gtest.h>

#include "platform/pc/default_palettes.h"
#include "platform/pc/vga_ports.h"
#include "tests/support/text_mode_vga.h"

namespace klv5 {
namespace {

using test::TextModeVga;

// Port 3C8h sets the entry to write, and each three bytes to 3C9h fill one entry and step to the
// next. Six bytes from 212 on fill 212 and 213, which leaves the index at 214.
TEST(VgaPorts, DacWriteCycleAutoIncrementsAndKeepsSixBits) {
  VgaState vga = TextModeVga();
  VgaPortWrite(vga, 0x3C8, 212);
  for (int v : {100, 100, 100, 120, 121, 122}) VgaPortWrite(vga, 0x3C9, std::uint8_t(v));
  EXPECT_EQ(vga.dac[212 * 3], 100 & 63);  // 36: the DAC keeps the low six bits
  EXPECT_EQ(vga.dac[213 * 3 + 0], 120 & 63);
  EXPECT_EQ(vga.dac[213 * 3 + 2], 122 & 63);
  EXPECT_EQ(VgaPortRead(vga, 0x3C8, 0), 214);

  // A part-written entry is not taken until its third component.
  VgaPortWrite(vga, 0x3C8, 5);
  VgaPortWrite(vga, 0x3C9, 1);
  VgaPortWrite(vga, 0x3C9, 2);
  // Two components have been sent, and the entry still holds its old red. The third byte stores
  // all three together.
  EXPECT_NE(vga.dac[5 * 3], 1);
  VgaPortWrite(vga, 0x3C9, 3);
  EXPECT_EQ(vga.dac[5 * 3], 1);
  EXPECT_EQ(vga.dac[5 * 3 + 2], 3);
}

TEST(VgaPorts, DacReadCycleReadsBackWhatWasWritten) {
  VgaState vga = TextModeVga();
  VgaPortWrite(vga, 0x3C8, 1);
  for (int v : {10, 20, 30, 40, 50, 60}) VgaPortWrite(vga, 0x3C9, std::uint8_t(v));
  // The writes moved the index on to 3, so the read cycle has to be pointed back at entry 1.
  // Reading 3C7h then returns the DAC's state, where 3 stands for a read cycle, not the index.
  VgaPortWrite(vga, 0x3C7, 1);
  EXPECT_EQ(VgaPortRead(vga, 0x3C7, 0), 3);
  std::vector<int> got;
  for (int i = 0; i < 6; ++i) got.push_back(VgaPortRead(vga, 0x3C9, 0));
  EXPECT_EQ(got, (std::vector<int>{10, 20, 30, 40, 50, 60}));
  VgaPortWrite(vga, 0x3C6, 0x0F);
  EXPECT_EQ(VgaPortRead(vga, 0x3C6, 0), 0x0F);
}

// A 16-bit write puts the low byte in the index port and the high byte in the data port: 0301h
// writes 03h to register 1, whose bit 0 selects 8-dot cells. In 4F09h the low five bits of 4Fh are
// 15, the last scan line, hence 16 lines a row.
TEST(VgaPorts, EightDotSequenceSwitchesCellsAndClock) {
  VgaState vga = TextModeVga();
  VgaPortWrite16(vga, 0x3C4, 0x0100);
  VgaPortWrite16(vga, 0x3C4, 0x0301);
  VgaPortWrite(vga, 0x3C2, 0x63);
  VgaPortWrite16(vga, 0x3C4, 0x0300);
  VgaPortWrite16(vga, 0x3D4, 0x4F09);
  EXPECT_EQ(vga.DotsPerCell(), 8);
  EXPECT_EQ(vga.miscOutput, 0x63);
  EXPECT_EQ(vga.sequencer[0], 0x03);
  EXPECT_EQ(vga.ScanLinesPerRow(), 16);
  EXPECT_EQ(VgaPortRead(vga, 0x3CC, 0), 0x63);
}

TEST(VgaPorts, AttributeControllerFlipFlopResetsOnStatusRead) {
  VgaState vga = TextModeVga();
  VgaPortRead(vga, 0x3DA, 0);
  VgaPortWrite(vga, 0x3C0, 0x01);  // index
  VgaPortWrite(vga, 0x3C0, 0x3F);  // data
  EXPECT_EQ(vga.attribute[1], 0x3F);
  VgaPortWrite(vga, 0x3C0, 0x02);  // index again
  // Without this read the 03h below would be taken as data for register 2, and 21h as an index.
  VgaPortRead(vga, 0x3DA, 0);      // back to index
  VgaPortWrite(vga, 0x3C0, 0x03);
  VgaPortWrite(vga, 0x3C0, 0x21);
  EXPECT_EQ(vga.attribute[2], kTextAttributePalette[2]);
  EXPECT_EQ(vga.attribute[3], 0x21);
}

}  // namespace
}  // namespace klv5
