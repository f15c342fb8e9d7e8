// SPDX-License-Identifier: GPL-2.0-or-later
// Where the PC's picture goes in a window: a VGA monitor showed every mode at a 4:3 aspect,
// so a 720x400 text frame fills the same screen as a 320x200 graphics one. Pixels stay sharp:
// whole multiples of the picture's 4:3 size where they fit, nearest-neighbour below that.
#pragma once

namespace klv5 {

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

// The size a frame `frameWidth` pixels wide is shown at once, at 4:3: 720 -> 720x540,
// 640 -> 640x480, 320 -> 320x240.
PixelSize ShownSize(int frameWidth);

// The rectangle a frame takes in an output of `output` pixels, centred on black: the largest
// whole multiple of ShownSize that fits, or, when not even that fits, the largest 4:3
// rectangle that does. Empty for an empty frame or output.
PixelRect FitFrame(int frameWidth, PixelSize output);

// The window size to start with: `scale` times ShownSize when given (1 or more), else twice
// ShownSize when that fits the desktop, else the largest whole multiple that fits, else the
// largest 4:3 size that fits.
PixelSize StartWindowSize(int frameWidth, int scale, PixelSize desktop);

// Turns the pointer's vertical movement over the window into mouse driver units: the shown
// picture's height is the driver's 200 units (25 text rows of 8). Fractions are kept for the
// next movement, so slow movements add up.
class PointerScaler {
 public:
  // Units for a movement of `pixels` over a picture `shownHeight` pixels high.
  int Step(int pixels, int shownHeight);
  void Reset() { remainder_ = 0; }

 private:
  int height_ = 0;           // the picture height the remainder belongs to
  long long remainder_ = 0;  // in units of 1/height_
};

}  // namespace klv5
