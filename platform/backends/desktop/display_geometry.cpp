// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/desktop/display_geometry.h"

#include <algorithm>

namespace klv5 {
namespace {

constexpr int kDriverRows = 200;  // the mouse driver's vertical range: 25 rows of 8

// The largest 4:3 rectangle inside `area`, as a size.
PixelSize Largest43(PixelSize area) {
  // Cross-multiplying compares the aspects without a fraction: for 1920x1080, 5760 exceeds 4320,
  // so the height limits and the result is 1440x1080.
  if (area.width * 3 <= area.height * 4) return {area.width, area.width * 3 / 4};
  return {area.height * 4 / 3, area.height};
}

// Rounds down where C++ division rounds towards zero: -200 by 480 gives -1, not 0. Step needs this
// to keep its remainder from 0 to the height less one in both directions.
long long FloorDiv(long long a, long long b) {
  const long long q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

PixelSize ShownSize(int frameWidth) {
  if (frameWidth <= 0) return {};
  return {frameWidth, frameWidth * 3 / 4};
}

PixelRect FitFrame(int frameWidth, PixelSize output) {
  if (frameWidth <= 0 || output.width <= 0 || output.height <= 0) return {};
  const PixelSize size = Largest43(output);
  return {(output.width - size.width) / 2, (output.height - size.height) / 2, size.width, size.height};
}

FramePlacement PlaceFrame(PixelSize frame, PixelSize output) {
  if (frame.width <= 0 || frame.height <= 0) return {};
  const PixelRect destination = FitFrame(frame.width, output);
  if (destination.width <= 0 || destination.height <= 0) return {};
  // A 720x400 frame in 1440x1080 gets 2 by 2. A rectangle smaller than the frame divides to 0,
  // which the floor of 1 replaces.
  return {destination, {std::max(1, destination.width / frame.width), std::max(1, destination.height / frame.height)}};
}

StartSize StartWindowSize(int frameWidth, int scale, PixelSize desktop) {
  const PixelSize one = ShownSize(frameWidth);
  if (one.width <= 0 || one.height <= 0) return {};
  const bool desktopKnown = desktop.width > 0 && desktop.height > 0;
  const int wanted = scale >= 1 ? scale : 2;
  if (!desktopKnown) return {{one.width * wanted, one.height * wanted}, wanted};
  // The tighter side decides: 640x480 at scale 3 on 1920x1080 gives min(3, 3, 2) = 2.
  const int fits = std::min({wanted, desktop.width / one.width, desktop.height / one.height});
  if (fits >= 1) return {{one.width * fits, one.height * fits}, fits};
  return {Largest43(desktop), 0};
}

int PointerScaler::Step(int pixels, int shownHeight) {
  if (shownHeight <= 0) return 0;
  if (shownHeight != height_) {
    height_ = shownHeight;
    remainder_ = 0;
  }
  const long long total = (long long)pixels * kDriverRows + remainder_;
  // At height 480 each pixel adds 200: two movements of one pixel give 0 units, the third reaches
  // 600 and gives 1, keeping 120.
  const long long units = FloorDiv(total, shownHeight);
  remainder_ = total - units * shownHeight;
  return int(units);
}

}  // namespace klv5
