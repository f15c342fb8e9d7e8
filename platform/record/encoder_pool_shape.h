// SPDX-License-Identifier: GPL-2.0-or-later
// How many lossless (FFV1) encoders a recording runs side by side, and how many slice threads
// each: bounded by the memory they take, which grows with the frame, not by the CPUs alone.
// FFmpeg's FFV1 encoder keeps a packet buffer of its worst case for each encoder, about 155
// bytes a pixel for 0RGB32 at level 3 (248 MB at 1440x1080, 995 MB at 2880x2160, measured
// with FFmpeg 5.1); twelve of them took 3 GB at 1080 lines and 12 GB at 2160.
#pragma once

#include <cstdint>

namespace klv5 {

// The memory one encoder is taken to need per pixel of its frame, with room to spare.
inline constexpr std::uint64_t kFfv1BytesPerPixel = 160;
// What the encoders may take together; one encoder runs whatever its frame needs.
inline constexpr std::uint64_t kFfv1PoolMemory = std::uint64_t(512) << 20;
// The most encoders, and the slices of a frame (so the most threads one encoder can use):
// 30 share out evenly among the slice threads of two encoders on 11 or 12 CPUs (5 or 6
// each), so that two encoders at 1080 lines are as fast as twelve were.
inline constexpr int kFfv1MostEncoders = 12;
inline constexpr int kFfv1Slices = 30;

struct EncoderPoolShape {
  int encoders = 1;
  int threadsEach = 1;  // slice threads of each encoder
};

// For frames of `width` x `height` on `cpus` CPUs: as many encoders as the CPUs and the
// memory allow (at least one), the CPUs shared out among them as slice threads.
EncoderPoolShape Ffv1PoolShape(int width, int height, unsigned cpus);

}  // namespace klv5
