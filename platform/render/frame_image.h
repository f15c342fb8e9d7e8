// SPDX-License-Identifier: GPL-2.0-or-later
// An RGB picture of one displayed frame.
#pragma once

#include <cstdint>
#include <vector>

namespace klv5 {

// Pixels are 0x00RRGGBB, row by row from the top-left.
struct FrameImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

}  // namespace klv5
