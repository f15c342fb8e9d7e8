// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/web/web_frame.h"

namespace klv5 {

// Unpacks each 0x00RRGGBB pixel into four bytes in reading order, replacing whatever rgba held and
// setting alpha to 255.
void FrameToRgba(const FrameImage& frame, std::vector<std::uint8_t>& rgba) {
  rgba.resize(frame.pixels.size() * 4);
  std::uint8_t* out = rgba.data();
  for (const std::uint32_t p : frame.pixels) {
    *out++ = std::uint8_t(p >> 16);
    *out++ = std::uint8_t(p >> 8);
    *out++ = std::uint8_t(p);
    *out++ = 0xFF;
  }
}

}  // namespace klv5
