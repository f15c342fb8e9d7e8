// SPDX-License-Identifier: GPL-2.0-or-later
// PutString: cells in one attribute, straight into text memory.
#include <gtest/gtest.h>

#include "services/put_string.h"
#include "tests/support/virtual_pc.h"

namespace klv5 {
namespace {

using test::VirtualPc;

// Writes strings with PutString on a simulated PC and reads the cells back from its text memory.
// The tests cover the attribute byte, the run from one row into the next and the clipping at both
// ends of the page. Cursor and current text attribute must come through a call unchanged.
TEST(PutString, WritesCellsInOneAttributeAndLeavesTheCursor) {
  VirtualPc pc;
  MoveCursor(10, 10);
  const std::uint8_t attrBefore = TextAttribute();
  PutString(1, 1, 0, 1, "AB");
  EXPECT_EQ(pc.CharAt(1, 1), 0x41);
  EXPECT_EQ(pc.CharAt(2, 1), 0x42);
  EXPECT_EQ(pc.AttrAt(1, 1), 0x10);
  EXPECT_EQ(pc.AttrAt(2, 1), 0x10);
  EXPECT_EQ(pc.CharAt(3, 1), 0x20);  // nothing past the text
  // MoveCursor counts from 1 and the machine from 0, so 10 reads back as 9.
  EXPECT_EQ(pc.vga().cursorColumn, 9);
  EXPECT_EQ(pc.vga().cursorRow, 9);
  EXPECT_EQ(TextAttribute(), attrBefore);
  PutString(1, 1, 0, 15, "A");
  // 15 * 16 = 0xF0: the background keeps all four bits, bit 7 included.
  EXPECT_EQ(pc.AttrAt(1, 1), 0xF0);
}

TEST(PutString, RunsOnIntoTheNextRow) {
  VirtualPc pc;
  PutString(79, 3, 7, 0, "xyz");
  EXPECT_EQ(pc.TextAt(79, 3, 2), "xy");
  EXPECT_EQ(pc.CharAt(1, 4), 'z');
}

TEST(PutString, NeverWritesOutsideTheTextPage) {
  VirtualPc pc;
  std::fill(pc.vga().textMemory.begin() + kTextPageBytes, pc.vga().textMemory.end(), 0xEE);
  const std::string longText(200, 'L');
  PutString(70, 25, 15, 0, longText);  // 80 characters at most, clipped at the page's end
  // Columns 70 to 80 of the last row hold 11 cells.
  EXPECT_EQ(pc.TextAt(70, 25, 11), std::string(11, 'L'));
  EXPECT_TRUE(std::all_of(pc.vga().textMemory.begin() + kTextPageBytes, pc.vga().textMemory.end(),
                          [](std::uint8_t b) { return b == 0xEE; }));
  PutString(255, 255, 15, 0, "far away");
  PutString(41, 0, 15, 0, std::string(80, 'Q'));  // starts 40 cells before the page
  EXPECT_EQ(pc.TextAt(1, 1, 41), std::string(40, 'Q') + " ");
  EXPECT_TRUE(std::all_of(pc.vga().textMemory.begin() + kTextPageBytes, pc.vga().textMemory.end(),
                          [](std::uint8_t b) { return b == 0xEE; }));
}

}  // namespace
}  // namespace klv5
