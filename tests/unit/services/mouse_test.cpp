// SPDX-License-Identifier: GPL-2.0-or-later
// The mouse routines over the driver: buttons and cell positions.
#include <gtest/gtest.h>

#include "services/mouse.h"
#include "tests/support/virtual_pc.h"

namespace klv5 {
namespace {

using test::VirtualPc;

// Plays timed mouse scripts on a simulated PC and compares what the mouse routines report after
// each step. MouseReset comes first, then each DelayMs(100) matches one "wait 0.1" of the script,
// so the readings follow the events one by one.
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
    // 100 + 8 = 108, which rounds down to a multiple of 8: 13 * 8 = 104.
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
  // The 3 from before still counts: 103 + 5 = 108 reads 104, while going on from the reported 96
  // would give 101 and read 96.
  EXPECT_EQ(MouseVertical(), 104);
  DelayMs(100);
  EXPECT_EQ(MouseVertical(), 0);
  DelayMs(100);
  EXPECT_EQ(MouseVertical(), 192);  // 199 at most
}

TEST(Mouse, NoDriverLeavesTheRegistersAndReportsNothing) {
  VirtualPc pc("mouse y +40\nmouse left down\nmouse right down\nwait 1\n",
               MachineConfig{MouseKind::None, CpuModel::i386});
  const auto reset = MouseReset();
  EXPECT_NE(reset.ax, 0xFFFF);
  // The script holds both buttons down and moves the mouse, so unchanged readings come from the
  // absent driver, not from an idle mouse.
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
