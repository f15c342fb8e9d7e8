// SPDX-License-Identifier: GPL-2.0-or-later
// Adapter states for tests of what reads the VGA: after a mode set, with cells put in.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/pc/video_bios.h"

namespace klv5::test {

inline std::unique_ptr<VgaState> Mode(std::uint8_t mode) {
  auto vga = std::make_unique<VgaState>();
  SetVideoMode(*vga, mode);
  return vga;
}

// The cell at column, row (both from 0).
inline void PutCell(VgaState& vga, int column, int row, std::uint8_t ch, std::uint8_t attr) {
  const std::size_t at = std::size_t(row * vga.columns + column) * 2;
  vga.textMemory[at] = ch;
  vga.textMemory[at + 1] = attr;
}

}  // namespace klv5::test
