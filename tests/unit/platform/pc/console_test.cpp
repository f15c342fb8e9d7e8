// SPDX-License-Identifier: GPL-2.0-or-later
// The console: text colours, writing, the cursor and the program's output.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/virtual_pc.h"

namespace klv5 {
namespace {

using test::VirtualPc;

TEST(Console, ColourCallsMaskTheAttribute) {
  VirtualPc pc;
  TextAttribute() = 0x07;
  SetTextColour(15);
  SetTextBackground(1);
  EXPECT_EQ(TextAttribute(), 0x1F);
  SetTextBackground(9);  // only three bits of background
  EXPECT_EQ(TextAttribute(), 0x1F);
  SetTextColour(0x8E);  // the blink bit comes with the colour
  EXPECT_EQ(TextAttribute(), 0x9E);
  SetTextColour(3);
  EXPECT_EQ(TextAttribute(), 0x13);
}

TEST(Console, WriteClearAndMoveCursor) {
  VirtualPc pc;
  SetTextBackground(0);
  SetTextColour(8);
  ClearScreen();
  EXPECT_EQ(pc.AttrAt(80, 25), 0x08);
  EXPECT_EQ(pc.vga().cursorColumn, 0);
  MoveCursor(79, 2);
  ConsoleWrite("abc");
  EXPECT_EQ(pc.TextAt(79, 2, 2), "ab");
  EXPECT_EQ(pc.CharAt(1, 3), 'c');
  EXPECT_EQ(pc.AttrAt(1, 3), 0x08);
  EXPECT_EQ(pc.vga().cursorColumn, 1);
  EXPECT_EQ(pc.vga().cursorRow, 2);
  MoveCursor(81, 1);  // off the screen: ignored
  EXPECT_EQ(pc.vga().cursorRow, 2);
}

TEST(Console, ProgramOutputKeepsCellAttributesAndEndsLinesWithCrLf) {
  VirtualPc pc;
  std::FILE* out = std::tmpfile();
  pc.backend().SetHostStreams(out, out);
  TextMemory()[1] = 0x4F;
  MoveCursor(1, 1);
  WriteStdout("Hi\nyou");
  EXPECT_EQ(pc.TextAt(1, 1, 2), "Hi");
  EXPECT_EQ(pc.AttrAt(1, 1), 0x4F);
  EXPECT_EQ(pc.TextAt(1, 2, 3), "you");
  EXPECT_EQ(pc.vga().cursorColumn, 3);
  std::rewind(out);
  char buf[16] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, out), 6u);
  EXPECT_STREQ(buf, "Hi\nyou");  // the host's stream gets the bytes as written
  std::fclose(out);
}

TEST(Console, SelectTextModeRestoresTheStartAttribute) {
  VirtualPc pc;
  SetTextColour(14);
  SelectTextMode(1);
  EXPECT_EQ(pc.vga().columns, 40);
  SelectTextMode(3);
  EXPECT_EQ(pc.vga().columns, 80);
  EXPECT_EQ(TextAttribute(), 0x07);
}

}  // namespace
}  // namespace klv5
