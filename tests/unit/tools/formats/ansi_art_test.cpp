// SPDX-License-Identifier: GPL-2.0-or-later
// Reading ANSI art, with its SAUCE record.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/canvas_cells.h"
#include "tools/formats/ansi_art.h"

namespace klv5 {
namespace {

using test::At;
using test::Ch;

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(AnsiArt, ColoursBoldBlinkAndResets) {
  const AnsiArt art = ReadAnsiArt(Bytes("a\x1b[1;31mb\x1b[44mc\x1b[0;5;32md\x1b[mE\x1b[7mF"));
  EXPECT_EQ(At(art.canvas, 0, 0), 0x07);
  EXPECT_EQ(At(art.canvas, 1, 0), 0x0C);  // bold red: light red
  EXPECT_EQ(At(art.canvas, 2, 0), 0x1C);  // on blue
  EXPECT_EQ(At(art.canvas, 3, 0), 0x82);  // blinking green
  EXPECT_EQ(At(art.canvas, 4, 0), 0x07);
  EXPECT_EQ(At(art.canvas, 5, 0), 0x70);  // reverse
}

TEST(AnsiArt, CursorMovesSaveRestoreClearsAndWraps) {
  const AnsiArt art = ReadAnsiArt(Bytes("\x1b[3;5HX\x1b[sY\x1b[2BZ\x1b[uW\x1b[1;1H\x1b[2CQ\r\n" + std::string(81, 'w') +
                                        "\x1b[10;1Habc\x1b[1D\x1b[K"));
  EXPECT_EQ(Ch(art.canvas, 4, 2), 'X');
  EXPECT_EQ(Ch(art.canvas, 5, 2), 'W');  // restored to just after X, then W overwrote Y
  EXPECT_EQ(Ch(art.canvas, 6, 4), 'Z');  // two rows down from after Y
  EXPECT_EQ(Ch(art.canvas, 2, 0), 'Q');
  EXPECT_EQ(Ch(art.canvas, 79, 1), 'w');
  EXPECT_EQ(Ch(art.canvas, 0, 2), 'w');  // the 81st character wrapped
  EXPECT_EQ(Ch(art.canvas, 1, 9), 'b');
  EXPECT_EQ(Ch(art.canvas, 2, 9), ' ');  // erased to the end of the line
  const AnsiArt cleared = ReadAnsiArt(Bytes("junk\x1b[2Jok"));
  EXPECT_EQ(Ch(cleared.canvas, 0, 0), 'o');
}

TEST(AnsiArt, SauceGivesWidthAndIceColoursAndEndsTheArt) {
  std::vector<std::uint8_t> cells(2 * 160);
  for (std::size_t i = 0; i < cells.size(); i += 2) cells[i] = 'x', cells[i + 1] = 0x9E;
  auto file = WriteAnsiArt(cells, 2, "A TITLE", true);
  const auto sauce = ReadSauce(file);
  ASSERT_TRUE(sauce);
  EXPECT_EQ(sauce->title, "A TITLE");
  EXPECT_EQ(sauce->width, 80);
  EXPECT_EQ(sauce->height, 2);
  EXPECT_TRUE(sauce->IceColours());
  const AnsiArt back = ReadAnsiArt(file);
  EXPECT_TRUE(back.iceColours);
  EXPECT_EQ(back.canvas.Window(0, 2), cells);  // written and read back cell for cell
  EXPECT_EQ(back.canvas.Rows(), 2);            // nothing from the record itself

  std::vector<std::uint8_t> narrow = Bytes("abcdefghij");
  std::vector<std::uint8_t> record(128, 0);
  std::memcpy(record.data(), "SAUCE00", 7);
  record[94] = 1, record[95] = 1, record[96] = 4;  // 4 columns wide
  narrow.push_back(0x1A);
  narrow.insert(narrow.end(), record.begin(), record.end());
  const AnsiArt four = ReadAnsiArt(narrow);
  EXPECT_EQ(four.canvas.width, 4);
  EXPECT_EQ(Ch(four.canvas, 0, 1), 'e');
}

}  // namespace
}  // namespace klv5
