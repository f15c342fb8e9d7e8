// SPDX-License-Identifier: GPL-2.0-or-later
// Reading UTF-8 text with colour codes.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/canvas_cells.h"
#include "tools/formats/coded_text.h"

namespace klv5 {
namespace {

using test::At;
using test::Ch;

// Parses short literals and checks cells by column and row, both from 0, then expects each faulty
// input to give no canvas and an error placed by line and column from 1.
TEST(CodedText, ColourCodesUnicodeAndFaults) {
  std::string error;
  auto canvas = ReadCodedText("|14Hi |17░▒\n|07next line ünd █", &error);
  ASSERT_TRUE(canvas) << error;
  EXPECT_EQ(Ch(*canvas, 0, 0), 'H');
  EXPECT_EQ(At(*canvas, 0, 0), 0x0E);
  EXPECT_EQ(Ch(*canvas, 3, 0), 0xB0);
  // Code 17 sets background 17 - 16 = 1 and keeps foreground 14, hence 0x1E.
  EXPECT_EQ(At(*canvas, 3, 0), 0x1E);
  EXPECT_EQ(At(*canvas, 0, 1), 0x17);  // the background carried over to the next line
  // Columns count characters, not UTF-8 bytes, and codes take no cell.
  EXPECT_EQ(Ch(*canvas, 10, 1), 0x81);
  EXPECT_EQ(Ch(*canvas, 14, 1), 0xDB);
  EXPECT_FALSE(ReadCodedText("ok\nbad ☃ here\n", &error));
  EXPECT_EQ(error, "2:5: character U+2603 has no code page 437 form");
  EXPECT_FALSE(ReadCodedText(std::string(81, 'x'), &error));
  EXPECT_EQ(error, "1:81: the line is longer than 80 columns");
  EXPECT_FALSE(ReadCodedText("|31x", &error));
  EXPECT_EQ(error, "1:1: colour code |31 is not 00 to 23");
  // A bar without two digits after it is no fault.
  auto literal = ReadCodedText("a|b |5", &error);
  ASSERT_TRUE(literal);
  EXPECT_EQ(Ch(*literal, 1, 0), '|');
}

}  // namespace
}  // namespace klv5
