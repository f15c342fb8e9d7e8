// SPDX-License-Identifier: GPL-2.0-or-later
// The BIOS keyboard buffer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace klv5 {

struct KeyStroke {
  std::uint8_t ascii = 0;  // code page 437 character, 0 for an extended key
  std::uint8_t scan = 0;   // scan code
};

// Scan codes of the keys the reader handles.
namespace scan {
inline constexpr std::uint8_t kEsc = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C, kSpace = 0x39;
inline constexpr std::uint8_t kF1 = 0x3B, kF10 = 0x44, kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B,
                              kRight = 0x4D, kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
}  // namespace scan

// A ring of 15 keystrokes, as the BIOS keeps them; a key typed into a full buffer is lost.
class KeyboardBuffer {
 public:
  static constexpr int kCapacity = 15;

  bool Push(KeyStroke key);
  bool Empty() const { return count_ == 0; }
  int Count() const { return count_; }
  std::optional<KeyStroke> Peek() const;
  std::optional<KeyStroke> Pop();

 private:
  std::array<KeyStroke, kCapacity> keys_{};
  int head_ = 0;
  int count_ = 0;
};

}  // namespace klv5
