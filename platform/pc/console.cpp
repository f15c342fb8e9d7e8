// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc/console.h"

#include "platform/pc/video_bios.h"

namespace klv5 {

// Turns text calls into changes of the shared VGA state, through one attribute byte that the
// colour calls edit and that writing and clearing apply. Text colour keeps the background bits:
// 0x0E over 0x17 gives 0x1E.
void Console::SetTextColour(std::uint8_t colour) {
  textAttribute_ = std::uint8_t((textAttribute_ & 0x70) | (colour & 0x8F));
}

void Console::SetTextBackground(std::uint8_t colour) {
  // Three bits of background fit, so colour 9 becomes 1; bit 7 stays as it was.
  textAttribute_ = std::uint8_t((textAttribute_ & 0x8F) | ((colour << 4) & 0x70));
}

void Console::MoveCursor(int x, int y) {
  ++screenCalls_;
  if (x < 1 || y < 1 || x > vga_.columns || y > vga_.rows) return;
  SetCursorPosition(vga_, x - 1, y - 1);
}

void Console::Write(std::string_view text) {
  ++screenCalls_;
  for (char c : text) WriteAtCursor(vga_, static_cast<std::uint8_t>(c), textAttribute_);
}

void Console::ClearScreen() {
  ++screenCalls_;
  const std::size_t cells = std::size_t(vga_.columns) * vga_.rows;
  for (std::size_t i = 0; i < cells; ++i) {
    vga_.textMemory[i * 2] = 0x20;
    vga_.textMemory[i * 2 + 1] = textAttribute_;
  }
  SetCursorPosition(vga_, 0, 0);
}

void Console::SelectTextMode(std::uint8_t mode) {
  ++screenCalls_;
  SetVideoMode(vga_, mode);
  textAttribute_ = startAttribute_;
}

void Console::StreamWrite(std::string_view text) {
  ++screenCalls_;
  for (char c : text) {
    // The carriage return goes first, then the line feed itself follows below.
    if (c == '\n') TeletypeOutput(vga_, '\r');
    TeletypeOutput(vga_, static_cast<std::uint8_t>(c));
  }
}

}  // namespace klv5
