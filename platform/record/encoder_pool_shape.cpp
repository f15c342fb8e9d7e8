// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/record/encoder_pool_shape.h"

#include <algorithm>

namespace klv5 {

// Divides the memory budget by one frame's need, caps that by CPUs and a fixed limit, then splits
// the CPUs.
EncoderPoolShape Ffv1PoolShape(int width, int height, unsigned cpus) {
  const std::uint64_t each =
      std::uint64_t(std::max(width, 1)) * std::uint64_t(std::max(height, 1)) * kFfv1BytesPerPixel;
  const std::uint64_t fit = kFfv1PoolMemory / each;
  const std::uint64_t usable = std::max(1u, cpus);
  EncoderPoolShape shape;
  // At 1440x1080 fit is 2; at 2880x2160 it is 0, raised to 1 here.
  shape.encoders = int(std::max<std::uint64_t>(1, std::min<std::uint64_t>({fit, usable, kFfv1MostEncoders})));
  shape.threadsEach = int(std::clamp<std::uint64_t>(usable / std::uint64_t(shape.encoders), 1, kFfv1Slices));
  return shape;
}

}  // namespace klv5
