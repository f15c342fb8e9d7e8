// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console.h"

#include "platform/video_bios.h"

namespace klv5 {

// Text output to the emulated VGA screen by two routes: Write stores characters and attributes
// straight into text memory, while StreamWrite passes each byte to TeletypeOutput. Write and
// ClearScreen use the current attribute, which the two colour setters change in part and
// SelectTextMode puts back to its starting value.
void Console::SetTextColour(std::uint8_t colour) {
  textAttribute_ = std::uint8_t((textAttribute_ & 0x70) | (colour & 0x8F));
}

// Bits 4 to 6 hold the background, so only three bits of `colour` count and the blink bit stays:
// background 4 turns 0x1F into 0x4F.
void Console::SetTextBackground(std::uint8_t colour) {
  textAttribute_ = std::uint8_t((textAttribute_ & 0x8F) | ((colour << 4) & 0x70));
}

void Console::MoveCursor(int x, int y) {
  // Coordinates count from 1 here and from 0 in the VGA state; a position off the screen leaves
  // the cursor where it was.
  if (x < 1 || y < 1 || x > vga_.columns || y > vga_.rows) return;
  SetCursorPosition(vga_, x - 1, y - 1);
}

void Console::Write(std::string_view text) {
  if (vga_.mode > 0x03) return;
  int col = vga_.cursorColumn, row = vga_.cursorRow;
  for (char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    switch (ch) {
      case 0x07:
        continue;
      case 0x08:
        if (col > 0) --col;
        break;
      case 0x0D:
        col = 0;
        break;
      // A line feed moves down and keeps the column; the return to column 0 takes a 0x0D of its
      // own.
      case 0x0A:
        ++row;
        break;
      default: {
        const std::size_t at = std::size_t(row * vga_.columns + col) * 2;
        vga_.textMemory[at] = ch;
        vga_.textMemory[at + 1] = textAttribute_;
        if (++col >= vga_.columns) {
          col = 0;
          ++row;
        }
      }
    }
    // Checked after each character, so the next one is stored on a valid row. Filling the bottom
    // right cell therefore scrolls at once.
    if (row >= vga_.rows) {
      ScrollTextUp(vga_, 0, vga_.rows - 1, textAttribute_);
      row = vga_.rows - 1;
    }
  }
  SetCursorPosition(vga_, col, row);
}

void Console::ClearScreen() {
  const std::size_t cells = std::size_t(vga_.columns) * vga_.rows;
  for (std::size_t i = 0; i < cells; ++i) {
    vga_.textMemory[i * 2] = 0x20;
    vga_.textMemory[i * 2 + 1] = textAttribute_;
  }
  SetCursorPosition(vga_, 0, 0);
}

void Console::SelectTextMode(std::uint8_t mode) {
  SetVideoMode(vga_, mode);
  textAttribute_ = startAttribute_;
}

void Console::StreamWrite(std::string_view text) {
  for (char c : text) {
    if (c == '\n') TeletypeOutput(vga_, '\r');
    TeletypeOutput(vga_, static_cast<std::uint8_t>(c));
  }
}

}  // namespace klv5
