// SPDX-License-Identifier: GPL-2.0-or-later
// The lossless encoders of a recording: their memory stays within the pool's budget at every
// frame size (one encoder always), and the CPUs are shared out among them.
#include "platform/record/encoder_pool_shape.h"

#include <gtest/gtest.h>

#include "platform/record/recording.h"

namespace klv5 {
namespace {

TEST(Ffv1PoolShape, BoundsTheEncodersByTheirMemoryAndSharesOutTheCpus) {
  const struct {
    int height;
    unsigned cpus;
    int encoders, threadsEach;
  } cases[] = {
      {1080, 11, 2, 5},  {1080, 12, 2, 6}, {1080, 64, 2, 30}, {1080, 1, 1, 1},  {2160, 11, 1, 11}, {2160, 64, 1, 30},
      {4320, 11, 1, 11}, {720, 11, 4, 2},  {480, 11, 10, 1},  {480, 32, 10, 3}, {200, 0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + " lines, " + std::to_string(c.cpus) + " CPUs");
    const int width = RecordingWidth(c.height);
    const EncoderPoolShape shape = Ffv1PoolShape(width, c.height, c.cpus);
    EXPECT_EQ(shape.encoders, c.encoders);
    EXPECT_EQ(shape.threadsEach, c.threadsEach);
    if (shape.encoders > 1) {
      EXPECT_LE(std::uint64_t(shape.encoders) * std::uint64_t(width) * std::uint64_t(c.height) * kFfv1BytesPerPixel,
                kFfv1PoolMemory);
    }
  }
}

}  // namespace
}  // namespace klv5
