// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/terminal/terminal_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/pc/video_bios.h"
#include "tests/support/vga_cells.h"

namespace klv5 {
namespace {

constexpr std::uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kLightGrey = 0xAAAAAA, kBlue = 0x0000AA;

using test::Mode;
using test::PutCell;

void HideCursor(VgaState& vga) { vga.crtc[0x0A] |= 0x20; }

TermFrame Text(const VgaState& vga, std::uint64_t frame = 0) {
  static const GlyphTable glyphs;
  TermFrame f;
  BuildTextFrame(vga, frame, glyphs, f);
  return f;
}

TermFrame Blank(int w, int h) {
  TermFrame f;
  f.Resize(w, h);
  for (TermCell& c : f.cells) c = MakeCell(U' ', kLightGrey, kBlack);
  return f;
}

// Draws `frame` in a terminal of `columns` x `rows` (by default just as large as the frame).
std::string Draw(TerminalScreen& screen, const TermFrame& frame, int columns = 0, int rows = 0) {
  std::string out;
  screen.Draw(frame, columns > 0 ? columns : frame.width, rows > 0 ? rows : frame.height, out);
  return out;
}

TEST(TerminalScreen, FirstDrawClearsAndDrawsEverything) {
  TerminalScreen screen(ColourMode::TrueColor);
  const TermFrame frame = Blank(4, 2);
  // Blanks need only their background; one escape sets it for all of them. The cursor is
  // hidden, as the PC has it.
  EXPECT_EQ(Draw(screen, frame), "\x1b[0m\x1b[H\x1b[2J\x1b[48;2;0;0;0m    \x1b[2H    \x1b[?25l");
  EXPECT_EQ(Draw(screen, frame), "");
  // In a wider terminal the same frame stands in the middle of its width.
  EXPECT_EQ(Draw(screen, frame, 100), "\x1b[0m\x1b[H\x1b[2J\x1b[1;49H\x1b[48;2;0;0;0m    \x1b[2;49H    ");
  EXPECT_EQ(Draw(screen, frame, 100), "");
}

// A terminal larger than the frame shows it in its middle: every move, the cursor and the
// place where a line ends are counted from there, and a new size draws it anew.
TEST(TerminalScreen, ALargerTerminalShowsTheFrameInItsMiddle) {
  TerminalScreen screen(ColourMode::TrueColor);
  TermFrame frame = Blank(80, 25);
  const std::string all = Draw(screen, frame, 100, 30);
  EXPECT_EQ(all.rfind("\x1b[0m\x1b[H\x1b[2J\x1b[3;11H\x1b[48;2;0;0;0m", 0), 0u) << all;
  EXPECT_NE(all.find("\x1b[27;11H"), std::string::npos) << "the last row";
  EXPECT_EQ(all.find("\x1b[28;"), std::string::npos) << "below the frame";
  EXPECT_EQ(screen.left(), 10);
  EXPECT_EQ(screen.top(), 2);

  frame.at(0, 0) = MakeCell(U'a', kWhite, kBlack);
  frame.at(79, 3) = MakeCell(U'z', kWhite, kBlack);  // the frame's last column, not the terminal's
  frame.at(0, 4) = MakeCell(U'b', kWhite, kBlack);
  frame.cursorShown = true;
  frame.cursorColumn = 3;
  frame.cursorRow = 7;
  EXPECT_EQ(Draw(screen, frame, 100, 30),
            "\x1b[3;11H\x1b[38;2;255;255;255ma\x1b[6;90Hz\x1b[7;11Hb\x1b[10;14H\x1b[?25h");
  EXPECT_EQ(screen.cursorColumn(), 13);
  EXPECT_EQ(screen.cursorRow(), 9);

  // The same frame in a terminal of another size: cleared and drawn whole at its new place.
  const std::string moved = Draw(screen, frame, 81, 26);
  EXPECT_EQ(moved.rfind("\x1b[0m\x1b[H\x1b[2J\x1b[38;2;255;255;255;48;2;0;0;0ma", 0), 0u) << moved.substr(0, 40);
  EXPECT_EQ(screen.left(), 0);
  EXPECT_EQ(screen.top(), 0);
  // A terminal smaller than the frame gets it at its top-left corner.
  Draw(screen, frame, 60, 20);
  EXPECT_EQ(screen.left(), 0);
  EXPECT_EQ(screen.top(), 0);
}

// The mode 13h picture stands in the middle of a terminal larger than its 160 x 50 cells,
// and the picture that fits a smaller one in the middle of the other side.
TEST(TerminalScreen, TheHalfBlockPictureIsCentredToo) {
  auto vga = Mode(0x13);
  for (int i = 0; i < 320 * 200; ++i) vga->videoMemory[std::size_t(i)] = 15;
  struct Case {
    int columns, rows;
    int width, height, left, top;
  };
  const Case cases[] = {
      {200, 60, 160, 50, 20, 5},
      {160, 50, 160, 50, 0, 0},
      {100, 30, 96, 30, 2, 0},   // the height decides: 96 x 30 cells
      {100, 40, 100, 31, 0, 4},  // the width decides
  };
  for (const Case& c : cases) {
    TermFrame f;
    BuildGraphicsFrame(*vga, c.columns, c.rows, f);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    TerminalScreen screen(ColourMode::TrueColor);
    const std::string out = Draw(screen, f, c.columns, c.rows);
    EXPECT_EQ(screen.left(), c.left) << c.columns << " x " << c.rows;
    EXPECT_EQ(screen.top(), c.top) << c.columns << " x " << c.rows;
    // The first cell is reached with a move, unless it is the terminal's own first cell.
    const std::string firstCell = "\x1b[0m\x1b[H\x1b[2J\x1b[" + std::to_string(c.top + 1) +
                                  (c.left > 0 ? ";" + std::to_string(c.left + 1) : "") + "H";
    EXPECT_EQ(out.rfind(c.left + c.top > 0 ? firstCell : "\x1b[0m\x1b[H\x1b[2J\x1b[48;", 0), 0u)
        << c.columns << " x " << c.rows;
  }
}

TEST(TerminalScreen, OnlyChangedCellsAreWritten) {
  TerminalScreen screen(ColourMode::TrueColor);
  TermFrame frame = Blank(80, 25);
  Draw(screen, frame);
  // One cell: a move, its colour, the character.
  frame.at(9, 4) = MakeCell(U'X', kWhite, kBlack);
  EXPECT_EQ(Draw(screen, frame), "\x1b[5;10H\x1b[38;2;255;255;255mX");
  EXPECT_EQ(Draw(screen, frame), "");
  // A short gap of blanks is written again rather than moved over; a long one is skipped
  // with a cursor-forward; another row needs a move.
  frame.at(10, 4) = MakeCell(U'Y', kWhite, kBlack);
  frame.at(13, 4) = MakeCell(U'Z', kWhite, kBlack);
  frame.at(30, 4) = MakeCell(U'W', kWhite, kBlack);
  frame.at(0, 6) = MakeCell(0x2554, kWhite, kBlue);
  EXPECT_EQ(Draw(screen, frame), "Y  Z\x1b[16CW\x1b[7H\x1b[48;2;0;0;170m\xe2\x95\x94");
  // A cell that only changes its foreground colour while blank is not written again.
  frame.at(50, 20) = MakeCell(U' ', kWhite, kBlack);
  EXPECT_EQ(Draw(screen, frame), "");
}

TEST(TerminalScreen, LastColumnLeavesThePositionUnknown) {
  TerminalScreen screen(ColourMode::TrueColor);
  TermFrame frame = Blank(80, 25);
  Draw(screen, frame);
  frame.at(79, 3) = MakeCell(U'a', kWhite, kBlack);
  frame.at(0, 4) = MakeCell(U'b', kWhite, kBlack);
  // After the last column the terminal may or may not have wrapped: a move, not a guess.
  EXPECT_EQ(Draw(screen, frame), "\x1b[4;80H\x1b[38;2;255;255;255ma\x1b[5Hb");
}

TEST(TerminalScreen, CursorFollowsThePc) {
  TerminalScreen screen(ColourMode::TrueColor);
  TermFrame frame = Blank(80, 25);
  Draw(screen, frame);
  frame.cursorShown = true;
  frame.cursorColumn = 3;
  frame.cursorRow = 7;
  EXPECT_EQ(Draw(screen, frame), "\x1b[8;4H\x1b[?25h");
  EXPECT_EQ(Draw(screen, frame), "");
  frame.at(0, 0) = MakeCell(U'q', kWhite, kBlack);
  EXPECT_EQ(Draw(screen, frame), "\x1b[1H\x1b[38;2;255;255;255mq\x1b[8;4H");
  frame.cursorShown = false;
  EXPECT_EQ(Draw(screen, frame), "\x1b[?25l");
}

TEST(TerminalScreen, PaletteOf256Colours) {
  EXPECT_EQ(Xterm256Index(0x000000), 16);
  EXPECT_EQ(Xterm256Index(0xFFFFFF), 231);
  EXPECT_EQ(Xterm256Index(0xAA0000), 124);
  EXPECT_EQ(Xterm256Index(0x808080), 244);
  EXPECT_EQ(Xterm256Index(0x555555), 240);
  EXPECT_EQ(Xterm256Index(0x5555FF), 63);
  TerminalScreen screen(ColourMode::Palette256);
  TermFrame frame = Blank(2, 1);
  frame.at(1, 0) = MakeCell(U'k', 0xAA0000, 0x0000AA);
  EXPECT_EQ(Draw(screen, frame), "\x1b[0m\x1b[H\x1b[2J\x1b[48;5;16m \x1b[38;5;124;48;5;19mk\x1b[?25l");
  // Two colours with the same palette entry need no new escape.
  frame.at(0, 0) = MakeCell(U'j', 0xAB0101, 0x0000AA);
  EXPECT_EQ(Draw(screen, frame), "\x1b[1Hj");
}

TEST(TerminalScreen, MessageInTheMiddle) {
  TerminalScreen screen(ColourMode::TrueColor);
  std::string out;
  screen.DrawMessage({"abcd", "xy"}, 10, 5, out);
  EXPECT_EQ(out, "\x1b[0m\x1b[?25l\x1b[H\x1b[2J\x1b[2;4Habcd\x1b[3;5Hxy");
  // What the terminal shows is then unknown: the next frame is drawn whole.
  EXPECT_EQ(Draw(screen, Blank(1, 1)), "\x1b[0m\x1b[H\x1b[2J\x1b[48;2;0;0;0m ");
}

TEST(TerminalFrame, TextColoursGoThroughPaletteAndDac) {
  auto vga = Mode(0x03);
  PutCell(*vga, 2, 1, 'H', 0x1E);  // yellow on blue
  TermFrame f = Text(*vga);
  ASSERT_EQ(f.width, 80);
  ASSERT_EQ(f.height, 25);
  EXPECT_EQ(f.at(2, 1), (TermCell{U'H', 0xFFFF55, kBlue}));
  EXPECT_EQ(f.at(3, 1), (TermCell{U' ', kBlack, kBlack}));
  // A DAC fade fades the terminal; the attribute palette picks the DAC entry.
  vga->dac[1 * 3 + 2] = 21;     // entry 1, the blue background: 21 of 63
  vga->attribute[0x0E] = 0x07;  // colour 14 shows DAC entry 7, light grey
  f = Text(*vga);
  EXPECT_EQ(f.at(2, 1), (TermCell{U'H', kLightGrey, 0x000055}));
  // Box drawing and the glyphs of control codes.
  PutCell(*vga, 0, 0, 0xC9, 0x07);
  PutCell(*vga, 1, 0, 0x01, 0x07);
  f = Text(*vga);
  EXPECT_EQ(f.at(0, 0).ch, char32_t(0x2554));
  EXPECT_EQ(f.at(1, 0).ch, char32_t(0x263A));
}

TEST(TerminalFrame, BlinkChangesOnlyTheBlinkingCells) {
  auto vga = Mode(0x03);
  HideCursor(*vga);
  PutCell(*vga, 4, 2, 'B', 0x8F);
  PutCell(*vga, 40, 10, 'B', 0x8F);
  PutCell(*vga, 41, 10, 'n', 0x0F);
  PutCell(*vga, 60, 12, ' ', 0x87);  // a blinking blank shows no change
  TerminalScreen screen(ColourMode::TrueColor);
  const TermFrame on = Text(*vga, 0);
  EXPECT_TRUE(on.blinks);
  Draw(screen, on);
  EXPECT_EQ(Draw(screen, Text(*vga, 15)), "");
  EXPECT_EQ(Draw(screen, Text(*vga, 16)), "\x1b[3;5H \x1b[11;41H ");
  EXPECT_EQ(Draw(screen, Text(*vga, 31)), "");
  EXPECT_EQ(Draw(screen, Text(*vga, 32)), "\x1b[3;5HB\x1b[11;41HB");

  // With blinking off, bit 7 is a bright background and nothing changes with the phase.
  SetBlinkEnabled(*vga, false);
  const TermFrame bright = Text(*vga, 0);
  EXPECT_FALSE(bright.blinks);
  EXPECT_EQ(bright.at(4, 2), (TermCell{U'B', kWhite, 0x555555}));
  Draw(screen, bright);
  EXPECT_EQ(Draw(screen, Text(*vga, 16)), "");

  // A screen with no blinking cell does not blink.
  auto plain = Mode(0x03);
  EXPECT_FALSE(Text(*plain, 0).blinks);
}

TEST(TerminalFrame, CursorWhereTheCrtcHasIt) {
  auto vga = Mode(0x03);
  SetCursorPosition(*vga, 7, 19);
  TermFrame f = Text(*vga);
  EXPECT_TRUE(f.cursorShown);
  EXPECT_EQ(f.cursorColumn, 7);
  EXPECT_EQ(f.cursorRow, 19);
  SetCursorShape(*vga, 0x2607);  // hidden
  EXPECT_FALSE(Text(*vga).cursorShown);
  SetCursorShape(*vga, 0x0607);
  EXPECT_TRUE(Text(*vga).cursorShown);
  vga->crtc[0x0A] = 0x0E;  // start line after the end line: nothing shows
  vga->crtc[0x0B] = 0x0D;
  EXPECT_FALSE(Text(*vga).cursorShown);
  vga->crtc[0x0A] = 0x0D;
  vga->crtc[0x0B] = 0x0E;
  SetCursorPosition(*vga, 0, 25);  // off the screen
  EXPECT_FALSE(Text(*vga).cursorShown);
}

TEST(TerminalFrame, FortyColumnsFillTheWidth) {
  auto vga = Mode(0x01);
  PutCell(*vga, 3, 0, 'w', 0x1F);
  SetCursorPosition(*vga, 3, 0);
  const TermFrame f = Text(*vga);
  ASSERT_EQ(f.width, 80);
  EXPECT_EQ(f.at(6, 0), (TermCell{U'w', kWhite, kBlue}));
  EXPECT_EQ(f.at(7, 0), (TermCell{U' ', kBlue, kBlue}));
  EXPECT_EQ(f.cursorColumn, 6);
}

TEST(TerminalFrame, UserFontGlyphsShowAsTheirNearestCharacter) {
  auto vga = Mode(0x03);
  std::array<std::uint8_t, 16> bar{};
  for (auto& line : bar) line = 0xC0;
  LoadUserFont(*vga, bar.data(), 16, 0, 1, 'A');
  PutCell(*vga, 0, 0, 'A', 0x07);
  PutCell(*vga, 1, 0, 'B', 0x07);
  GlyphTable glyphs;
  glyphs.Follow(*vga);
  TermFrame f;
  BuildTextFrame(*vga, 0, glyphs, f);
  EXPECT_EQ(f.at(0, 0).ch, char32_t(0x258E));
  EXPECT_EQ(f.at(1, 0).ch, U'B');
}

TEST(TerminalFrame, Mode13hInHalfBlocks) {
  auto vga = Mode(0x13);
  // DAC 1 pure red, 2 pure green.
  vga->dac[3] = 63, vga->dac[4] = 0, vga->dac[5] = 0;
  vga->dac[6] = 0, vga->dac[7] = 63, vga->dac[8] = 0;
  vga->dac[0] = vga->dac[1] = vga->dac[2] = 0;
  std::uint8_t* px = vga->videoMemory.data();
  for (int y = 0; y < 2; ++y) px[y * 320] = px[y * 320 + 1] = 1;  // a red 2 x 2 square
  for (int y = 2; y < 4; ++y) px[y * 320] = px[y * 320 + 1] = 2;  // green below it
  px[2] = 1;                                                      // one red pixel of four
  TermFrame f;
  BuildGraphicsFrame(*vga, 200, 60, f);
  ASSERT_EQ(f.width, 160);
  ASSERT_EQ(f.height, 50);
  EXPECT_FALSE(f.cursorShown);
  EXPECT_EQ(f.at(0, 0), (TermCell{0x2580, 0xFF0000, 0x00FF00}));
  EXPECT_EQ(f.at(1, 0), (TermCell{0x2580, 0x400000, kBlack}));
  EXPECT_EQ(f.at(2, 0), (TermCell{U' ', kBlack, kBlack}));
  // Smaller terminals keep the proportions: limited by the width, then by the height.
  BuildGraphicsFrame(*vga, 100, 40, f);
  EXPECT_EQ(f.width, 100);
  EXPECT_EQ(f.height, 31);
  BuildGraphicsFrame(*vga, 200, 30, f);
  EXPECT_EQ(f.width, 96);
  EXPECT_EQ(f.height, 30);
  // A fade of the DAC darkens the cells.
  vga->dac[3] = 31;
  BuildGraphicsFrame(*vga, 160, 50, f);
  EXPECT_EQ(f.at(0, 0).fg, 0x7D0000u);
}

}  // namespace
}  // namespace klv5
