// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/record/sharp_scaler.h"

#include <algorithm>
#include <cstring>

#include "platform/backends/desktop/display_geometry.h"

namespace klv5 {

// Scales a picture to a fixed output size with sharp pixel edges, centred by PlaceFrame on black.
// Taps works out, for each output column or row, which two source pixels to blend and how much.
// Prepare keeps these tables until the frame size changes, and Scale applies them, first between
// rows and then between columns.
std::vector<SharpScaler::Tap> SharpScaler::Taps(int sourceSize, int prescale, int outputSize) {
  // Linear filtering samples the enlarged picture at each output pixel's centre:
  // position (i + 0.5) * enlarged / output - 0.5, in 1/256ths of an enlarged pixel.
  const long long enlarged = (long long)sourceSize * prescale;
  std::vector<Tap> taps(std::size_t(std::max(outputSize, 0)));
  for (int i = 0; i < outputSize; ++i) {
    // For 320 source pixels, prescale 2 and 800 outputs, pixel 2 gives 512 - 128 = 384: enlarged
    // pixel 1 with weight 128, an even blend with pixel 2.
    long long at = ((2LL * i + 1) * enlarged * 256) / (2LL * outputSize) - 128;
    if (at < 0) at = 0;
    long long first = at / 256;
    int weight = int(at % 256);
    if (first >= enlarged - 1) {
      first = enlarged - 1;
      weight = 0;
    }
    const long long second = std::min(first + 1, enlarged - 1);
    // Dividing by the prescale leads back to source pixels. Enlarged pixels 0 and 1 both give
    // source 0, so the blend changes nothing there; only outputs across a source edge mix.
    taps[std::size_t(i)] = {int(first / prescale), int(second / prescale), weight};
  }
  return taps;
}

void SharpScaler::Prepare(int frameWidth, int frameHeight) {
  frameWidth_ = frameWidth;
  frameHeight_ = frameHeight;
  const FramePlacement place = PlaceFrame({frameWidth, frameHeight}, {width_, height_});
  left_ = place.destination.x;
  top_ = place.destination.y;
  shownWidth_ = place.destination.width;
  shownHeight_ = place.destination.height;
  columns_ = Taps(frameWidth, place.prescale.width, shownWidth_);
  rows_ = Taps(frameHeight, place.prescale.height, shownHeight_);
  rowBuffer_.assign(std::size_t(frameWidth), 0);
}

void SharpScaler::Scale(const FrameImage& frame, std::uint8_t* out, int stride) {
  if (frame.width != frameWidth_ || frame.height != frameHeight_) Prepare(frame.width, frame.height);
  // Clears the borders too, row by row because the stride may exceed the width.
  for (int y = 0; y < height_; ++y) std::memset(out + std::size_t(y) * std::size_t(stride), 0, std::size_t(width_) * 4);
  if (shownWidth_ <= 0 || shownHeight_ <= 0) return;
  const auto mix = [](std::uint32_t a, std::uint32_t b, int w) {
    if (w == 0 || a == b) return a;
    std::uint32_t r = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
      // The weights add up to 256 and 128 rounds to nearest: 0 and 255 at weight 128 give 128.
      r |= std::uint32_t((ca * (256 - w) + cb * w + 128) >> 8) << shift;
    }
    return r;
  };
  for (int y = 0; y < shownHeight_; ++y) {
    const Tap& row = rows_[std::size_t(y)];
    const std::uint32_t* a = frame.pixels.data() + std::size_t(row.first) * std::size_t(frame.width);
    const std::uint32_t* b = frame.pixels.data() + std::size_t(row.second) * std::size_t(frame.width);
    // Blending the two rows once per source pixel lets all output columns share the result.
    for (int x = 0; x < frame.width; ++x) rowBuffer_[std::size_t(x)] = mix(a[x], b[x], row.weight);
    auto* line = reinterpret_cast<std::uint32_t*>(out + std::size_t(top_ + y) * std::size_t(stride)) + left_;
    for (int x = 0; x < shownWidth_; ++x) {
      const Tap& column = columns_[std::size_t(x)];
      line[x] = mix(rowBuffer_[std::size_t(column.first)], rowBuffer_[std::size_t(column.second)], column.weight);
    }
  }
}

}  // namespace klv5
