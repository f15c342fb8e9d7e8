// SPDX-License-Identifier: GPL-2.0-or-later
// PutString, the retrace waits and the mouse routines.
#include <gtest/gtest.h>

#include "services/mouse.h"
#include "services/put_string.h"
#include "services/retrace.h"
#include "tests/support/virtual_pc.h"

namespace klv5 {
namespace {

using test::VirtualPc;

// Checks text output, retrace waits and mouse reads against a simulated PC. The tests build a
// fresh VirtualPc, call the services as free functions and read the result back from the machine:
// cells, cursor and attribute for PutString, the virtual clock for the waits. The mouse tests hand
// the machine a timed script, and DelayMs carries the clock on to the scripted events between
// readings. MouseReset comes before the first position or button read.
TEST(PutString, WritesCellsInOneAttributeAndLeavesTheCursor) {
  VirtualPc pc;
  MoveCursor(10, 10);
  const std::uint8_t attrBefore = TextAttribute();
  PutString(1, 1, 0, 1, "AB");
  EXPECT_EQ(pc.CharAt(1, 1), 0x41);
  EXPECT_EQ(pc.CharAt(2, 1), 0x42);
  // The third argument is the low nibble and the fourth the high one: 1 * 16 + 0 = 0x10.
  EXPECT_EQ(pc.AttrAt(1, 1), 0x10);
  EXPECT_EQ(pc.AttrAt(2, 1), 0x10);
  EXPECT_EQ(pc.CharAt(3, 1), 0x20);  // nothing past the text
  EXPECT_EQ(pc.vga().cursorColumn, 9);
  EXPECT_EQ(pc.vga().cursorRow, 9);
  EXPECT_EQ(TextAttribute(), attrBefore);
  PutString(1, 1, 0, 15, "A");
  EXPECT_EQ(pc.AttrAt(1, 1), 0xF0);
}

TEST(PutString, RunsOnIntoTheNextRow) {
  VirtualPc pc;
  PutString(79, 3, 7, 0, "xyz");
  // Columns count from 1 to 80, so x and y take 79 and 80 and z wraps to column 1.
  EXPECT_EQ(pc.TextAt(79, 3, 2), "xy");
  EXPECT_EQ(pc.CharAt(1, 4), 'z');
}

TEST(PutString, NeverWritesOutsideTheTextPage) {
  VirtualPc pc;
  // Marks the memory behind the page, so that a single byte written there shows up in the checks
  // below.
  std::fill(pc.vga().textMemory.begin() + kTextPageBytes, pc.vga().textMemory.end(), 0xEE);
  const std::string longText(200, 'L');
  PutString(70, 25, 15, 0, longText);  // 80 characters at most, clipped at the page's end
  EXPECT_EQ(pc.TextAt(70, 25, 11), std::string(11, 'L'));
  EXPECT_TRUE(std::all_of(pc.vga().textMemory.begin() + kTextPageBytes, pc.vga().textMemory.end(),
                          [](std::uint8_t b) { return b == 0xEE; }));
  PutString(255, 255, 15, 0, "far away");
  PutString(41, 0, 15, 0, std::string(80, 'Q'));  // starts 40 cells before the page
  // Row 0 puts the start at (0 - 1) * 80 + 40 = -40 cells: the first 40 characters are lost, the
  // other 40 fill columns 1 to 40, and column 41 stays blank.
  EXPECT_EQ(pc.TextAt(1, 1, 41), std::string(40, 'Q') + " ");
  EXPECT_TRUE(std::all_of(pc.vga().textMemory.begin() + kTextPageBytes, pc.vga().textMemory.end(),
                          [](std::uint8_t b) { return b == 0xEE; }));
}

TEST(Retrace, WaitRetracesCountsFramesAndIgnoresNonPositiveCounts) {
  VirtualPc pc;
  WaitRetraces(0);
  WaitRetraces(-3);
  EXPECT_EQ(pc.now(), 0);
  WaitRetraces(10);
  EXPECT_EQ(pc.now(), 10 * kFrameNs);
  // The clock stands exactly on a frame's end here, and the wait still takes a whole further
  // frame.
  WaitRetrace();
  EXPECT_EQ(pc.now(), 11 * kFrameNs);
}

TEST(Mouse, DriverPresentReportsButtonsAndCellPositions) {
  for (auto [kind, buttons] : {std::pair{MouseKind::TwoButtons, 2}, std::pair{MouseKind::ThreeButtons, 3}}) {
    VirtualPc pc("wait 0.1\nmouse y +8\nmouse left down\nwait 0.1\nmouse left up\nmouse right down\nwait 1\n",
                 MachineConfig{kind, CpuModel::i386});
    const auto reset = MouseReset();
    EXPECT_EQ(reset.ax, 0xFFFF);
    EXPECT_EQ(reset.bx, buttons);
    EXPECT_EQ(MouseVertical(), 96);  // centred at 100, reported by whole text cells
    EXPECT_EQ(MouseLeftPressed(), 0);
    DelayMs(100);
    EXPECT_EQ(MouseVertical(), 104);
    EXPECT_EQ(MouseLeftPressed(), 1);
    EXPECT_EQ(MouseRightPressed(), 0);
    DelayMs(100);
    EXPECT_EQ(MouseLeftPressed(), 0);
    EXPECT_EQ(MouseRightPressed(), 1);
  }
}

TEST(Mouse, PositionStepsInWholeRowsAndStaysInRange) {
  VirtualPc pc(
      "wait 0.1\nmouse y +3\nwait 0.1\nmouse y +5\nwait 0.1\nmouse y -1000\nwait 0.1\nmouse y +1000\nwait 1\n");
  MouseReset();
  EXPECT_EQ(MouseVertical(), 96);
  DelayMs(100);
  EXPECT_EQ(MouseVertical(), 96);  // 103 is still in the cell of 96
  DelayMs(100);
  EXPECT_EQ(MouseVertical(), 104);
  DelayMs(100);
  // 108 - 1000 stops at 0 and the excess is dropped; were it kept, the +1000 below would lead back
  // to 108 and read 104.
  EXPECT_EQ(MouseVertical(), 0);
  DelayMs(100);
  EXPECT_EQ(MouseVertical(), 192);  // 199 at most
}

TEST(Mouse, NoDriverLeavesTheRegistersAndReportsNothing) {
  VirtualPc pc("mouse y +40\nmouse left down\nmouse right down\nwait 1\n",
               MachineConfig{MouseKind::None, CpuModel::i386});
  const auto reset = MouseReset();
  EXPECT_NE(reset.ax, 0xFFFF);
  // The value read without a driver is left open, so the first reading serves as the reference for
  // the later ones.
  const std::uint16_t y = MouseVertical();
  for (int i = 0; i < 3; ++i) {
    DelayMs(100);
    EXPECT_EQ(MouseVertical(), y);
    EXPECT_EQ(MouseLeftPressed(), 0);
    EXPECT_EQ(MouseRightPressed(), 0);
  }
}

}  // namespace
}  // namespace klv5
