// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's picture at a recording's size, as the window shows it: enlarged by whole numbers
// (each pixel a block of equal pixels) as far as the 4:3 output allows, then the rest of the
// way by linear filtering between neighbouring pixels. Integer arithmetic throughout, so a
// frame scales to the same bytes on every host.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/render/frame_image.h"

namespace klv5 {

class SharpScaler {
 public:
  // An output of `width` x `height` pixels; the frame fills its largest 4:3 rectangle,
  // centred on black.
  SharpScaler(int width, int height) : width_(width), height_(height) {}

  // Writes the scaled frame as 0x00RRGGBB words (bytes B, G, R, 0 on a little-endian host),
  // `stride` bytes from one row to the next.
  void Scale(const FrameImage& frame, std::uint8_t* out, int stride);

 private:
  // Where an output column or row takes its two source pixels and the second one's weight
  // (0..256).
  struct Tap {
    int first = 0;
    int second = 0;
    int weight = 0;
  };
  static std::vector<Tap> Taps(int sourceSize, int prescale, int outputSize);
  void Prepare(int frameWidth, int frameHeight);

  int width_;
  int height_;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  int left_ = 0, top_ = 0, shownWidth_ = 0, shownHeight_ = 0;
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
  std::vector<std::uint32_t> rowBuffer_;
};

}  // namespace klv5
