// SPDX-License-Identifier: GPL-2.0-or-later
// Where the PC's picture goes in a window or on a web page's canvas: a VGA monitor showed
// every mode at a 4:3 aspect, so a 720x400 text frame fills the same screen as a 320x200
// graphics one. The picture takes the largest 4:3 rectangle of the window (or of the screen,
// full screen) with sharp pixels:
// the frame is first enlarged by whole numbers, each pixel a block of equal pixels, to the
// largest multiple that fits that rectangle, and the rest of the way it is scaled smoothly,
// so that no row or column of pixels is doubled where its neighbours are not.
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

// The rectangle a frame takes in an output of `output` pixels: the largest 4:3 rectangle
// that fits, centred on black. Empty for an empty frame or output.
PixelRect FitFrame(int frameWidth, PixelSize output);

// How a frame of `frame` pixels reaches its rectangle of an output: enlarged `prescale`
// times across and down (whole numbers, nearest neighbour: the largest that fit the
// rectangle, at least 1), then scaled smoothly to `destination` (FitFrame).
struct FramePlacement {
  PixelRect destination;
  PixelSize prescale;
  bool operator==(const FramePlacement&) const = default;
};
FramePlacement PlaceFrame(PixelSize frame, PixelSize output);

// The window size to start with, and the whole multiple of ShownSize it is (0 when it is
// the desktop's largest 4:3 size, smaller than once). `scale` (1 or more) asks for that
// multiple; a multiple that does not fit `desktop` is reduced to the largest that does.
// Without a scale: twice ShownSize when that fits the desktop, else the largest whole
// multiple that fits, else the largest 4:3 size that fits. An unknown (empty) desktop takes
// the scale asked for, or twice.
struct StartSize {
  PixelSize size;
  int scale = 0;
  bool operator==(const StartSize&) const = default;
};
StartSize StartWindowSize(int frameWidth, int scale, PixelSize desktop);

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
