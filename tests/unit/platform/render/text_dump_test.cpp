// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/render/text_dump.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/pc/video_bios.h"
#include "tests/support/vga_cells.h"

namespace klv5 {
namespace {

using test::Mode;

// Repeats a whole string, which std::string's own count constructor cannot do; attributes are two
// digits each.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(TextDumping, CharactersThenAttributesRowByRow) {
  auto vga = Mode(0x03);
  // `cell` counts across rows, 80 to a row here; the character is at the even byte and the
  // attribute at the odd one.
  auto put = [&](std::size_t cell, std::uint8_t ch, std::uint8_t attr) {
    vga->textMemory[cell * 2] = ch;
    vga->textMemory[cell * 2 + 1] = attr;
  };
  put(0, 'A', 0x1F);
  put(1, 'B', 0x1F);
  put(80 + 2, 0xC4, 0x4E);        // row 1: a box-drawing line
  put(80 + 3, 0x00, 0xA0);        // NUL reads as a space
  put(24 * 80 + 79, 0xFF, 0x8C);  // bottom-right: no-break space

  std::string expected = "AB" + std::string(78, ' ') + "\n";
  // Two blanks, the line and the NUL shown as a space make four cells, and 76 more fill the row.
  expected += "  ─ " + std::string(76, ' ') + "\n";
  for (int r = 2; r < 24; ++r) expected += std::string(80, ' ') + "\n";
  expected += std::string(79, ' ') + "\u00A0\n";
  // One empty line separates the characters from the attributes.
  expected += "\n";
  // Attributes are two upper-case hex digits with nothing between them; 07 is what the mode set
  // left in untouched cells.
  expected += "1F1F" + Repeat("07", 78) + "\n";
  expected += "07074EA0" + Repeat("07", 76) + "\n";
  for (int r = 2; r < 24; ++r) expected += Repeat("07", 80) + "\n";
  expected += Repeat("07", 79) + "8C\n";
  EXPECT_EQ(TextDump(*vga), expected);
}

TEST(TextDumping, FollowsDisplayStartAndColumns) {
  auto vga = Mode(0x01);
  vga->textMemory[40 * 2] = 'x';  // first cell of memory row 1
  vga->textMemory[40 * 2 + 1] = 0x70;
  // The start address counts cells, not bytes, so 40 skips exactly one row of this 40-column mode.
  vga->crtc[0x0D] = 40;  // start at row 1
  const std::string dump = TextDump(*vga);
  std::string expected = "x" + std::string(39, ' ') + "\n";
  for (int r = 1; r < 25; ++r) expected += std::string(40, ' ') + "\n";
  expected += "\n70" + Repeat("07", 39) + "\n";
  for (int r = 1; r < 25; ++r) expected += Repeat("07", 40) + "\n";
  EXPECT_EQ(dump, expected);
}

TEST(TextDumping, WrapsInsideTextMemory) {
  auto vga = Mode(0x03);
  constexpr std::size_t kLastCell = kTextMemorySize / 2 - 1;
  vga->textMemory[kLastCell * 2] = 'L';
  vga->textMemory[kLastCell * 2 + 1] = 0x12;
  vga->textMemory[0] = 'F';
  vga->textMemory[1] = 0x34;
  // The display starts at the last cell of text memory, high byte in 0Ch and low byte in 0Dh. The
  // second cell shown must then be cell 0, which makes the row begin with L and F.
  vga->crtc[0x0C] = std::uint8_t(kLastCell >> 8);
  vga->crtc[0x0D] = std::uint8_t(kLastCell);
  const std::string dump = TextDump(*vga);
  EXPECT_EQ(dump.substr(0, 81), "LF" + std::string(78, ' ') + "\n");
  // A character row takes 80 bytes and a newline, so 25 rows and the empty line put the attributes
  // at 25 * 81 + 1 = 2026. An attribute row takes 161 bytes.
  EXPECT_EQ(dump.substr(25 * 81 + 1, 161), "1234" + Repeat("07", 78) + "\n");

  // Whatever the registers say, every cell read comes from text memory.
  vga->columns = 255;
  vga->rows = 255;
  vga->crtc[0x0C] = 0xFF;
  vga->crtc[0x0D] = 0xFF;
  // 255 rows of 255 characters and a newline, the empty line, then 255 rows of 510 digits and a
  // newline.
  EXPECT_EQ(TextDump(*vga).size(), std::size_t(255 * 256 + 1 + 255 * 511));
}

TEST(TextDumping, GraphicsModeIsOneLine) {
  auto vga = Mode(0x13);
  vga->videoMemory[0] = 0x41;
  EXPECT_EQ(TextDump(*vga), "mode 13h\n");
}

}  // namespace
}  // namespace klv5
