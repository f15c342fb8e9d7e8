// SPDX-License-Identifier: GPL-2.0-or-later
// The console library's text services over the 80x25 screen: the current attribute, the
// cursor, writing and clearing in that attribute, and the console output stream that
// writes characters at the cursor and keeps the cells' attributes.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/vga_state.h"

namespace klv5 {

class Console {
 public:
  explicit Console(VgaState& vga) : vga_(vga) {}

  std::uint8_t& textAttribute() { return textAttribute_; }

  void SetTextColour(std::uint8_t colour);
  void SetTextBackground(std::uint8_t colour);
  // Column x, row y from 1; a place off the screen is ignored.
  void MoveCursor(int x, int y);
  // Characters at the cursor in the current attribute; the cursor moves on, wrapping at the
  // right edge and scrolling at the bottom. CR, LF, BS and BEL act as controls.
  void Write(std::string_view text);
  void ClearScreen();
  // A BIOS mode set to text mode `mode`; the attribute returns to its start value.
  void SelectTextMode(std::uint8_t mode);
  // The console output stream, as the program's standard output reaches the screen: a line
  // feed becomes CR LF, characters keep the attributes of the cells they land on.
  void StreamWrite(std::string_view text);

  // How often the services that write the screen or place the cursor were called, even
  // where they changed nothing: a program that calls them is at work.
  std::uint64_t screenCalls() const { return screenCalls_; }

 private:
  VgaState& vga_;
  std::uint64_t screenCalls_ = 0;
  std::uint8_t textAttribute_ = 0x07;
  std::uint8_t startAttribute_ = 0x07;
};

}  // namespace klv5
