// SPDX-License-Identifier: GPL-2.0-or-later
// Turns the VGA state into the picture a monitor shows for one frame.
#pragma once

#include <cstdint>

#include "platform/pc/vga_state.h"
#include "platform/render/frame_image.h"

namespace klv5 {

// The RGB a DAC index shows, after the pixel mask: 0x00RRGGBB, 6-bit values widened to 8.
std::uint32_t DacColour(const VgaState& vga, std::uint8_t index);

// Renders frame number `frame` (counted from power-on; it selects the blink and cursor phase).
// Text modes: (columns x dots per cell) x 400, a 40-column mode doubled to the width of an
// 80-column one (720 x 400 with 9-dot cells, 640 x 400 with 8-dot cells). Mode 13h: 320 x 200.
void RenderFrame(const VgaState& vga, std::uint64_t frame, FrameImage& out);

}  // namespace klv5
