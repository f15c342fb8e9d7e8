// SPDX-License-Identifier: GPL-2.0-or-later
// The renderer's frame as a canvas takes it: four bytes a pixel, red, green, blue, opaque.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/render/frame_image.h"

namespace klv5 {

void FrameToRgba(const FrameImage& frame, std::vector<std::uint8_t>& rgba);

}  // namespace klv5
