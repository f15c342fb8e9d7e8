// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/window/window_geometry.h"

#include <algorithm>

namespace klv5 {
namespace {

// Integer arithmetic that fits a 4:3 picture into a space and turns pointer movement into mouse
// units. ShownSize gives the unit size that FitFrame and StartWindowSize multiply, and both fall
// back to Largest43 when not even one multiple fits. PointerScaler stands apart and carries a
// remainder from one call to the next.
constexpr int kDriverRows = 200;  // the mouse driver's vertical range: 25 rows of 8

// The largest 4:3 rectangle inside `area`, as a size.
PixelSize Largest43(PixelSize area) {
  // Cross-multiplying compares the shapes without a rounded quotient. For 1000x600, 3000 <= 2400
  // fails, so the height limits the size to 800x600.
  if (area.width * 3 <= area.height * 4) return {area.width, area.width * 3 / 4};
  return {area.height * 4 / 3, area.height};
}

// Plain division truncates toward zero; rounding down instead keeps the remainder in 0..b-1 for
// both directions of movement when b is positive.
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
  const PixelSize one = ShownSize(frameWidth);
  if (one.width <= 0 || one.height <= 0 || output.width <= 0 || output.height <= 0) return {};
  const int multiple = std::min(output.width / one.width, output.height / one.height);
  const PixelSize size = multiple >= 1 ? PixelSize{one.width * multiple, one.height * multiple} : Largest43(output);
  return {(output.width - size.width) / 2, (output.height - size.height) / 2, size.width, size.height};
}

PixelSize StartWindowSize(int frameWidth, int scale, PixelSize desktop) {
  const PixelSize one = ShownSize(frameWidth);
  if (one.width <= 0 || one.height <= 0) return {};
  if (scale >= 1) return {one.width * scale, one.height * scale};
  if (desktop.width <= 0 || desktop.height <= 0) return {one.width * 2, one.height * 2};
  const int fits = std::min({2, desktop.width / one.width, desktop.height / one.height});
  if (fits >= 1) return {one.width * fits, one.height * fits};
  return Largest43(desktop);
}

int PointerScaler::Step(int pixels, int shownHeight) {
  if (shownHeight <= 0) return 0;
  if (shownHeight != height_) {
    height_ = shownHeight;
    remainder_ = 0;
  }
  // At height 480 one pixel adds 200: the first two calls give 0 units with 200 and 400 kept, the
  // third reaches 600 and gives 1 unit with 120 kept.
  const long long total = (long long)pixels * kDriverRows + remainder_;
  const long long units = FloorDiv(total, shownHeight);
  remainder_ = total - units * shownHeight;
  return int(units);
}

}  // namespace klv5
