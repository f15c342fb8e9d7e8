// SPDX-License-Identifier: GPL-2.0-or-later
// The frame renderer's picture as a terminal that draws pixels shows it: scaled by a whole
// number to the largest 4:3 size that fits the terminal's text area, each pixel repeated
// (never smoothed), placed in the middle as near as whole cells allow; its colours as a
// palette of at most 256 (a mode 13h picture has no more, a text screen 16).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/render/frame_image.h"

namespace klv5 {

struct PicturePlace {
  int scale = 0;   // 0: the area is too small for the picture at its own size
  int width = 0;   // the picture as shown, in pixels: scale x the frame's width ...
  int height = 0;  // ... and scale x 3/4 of it
  int column = 0;  // the cell of its top-left corner, from 0
  int row = 0;
  bool operator==(const PicturePlace&) const = default;
};

// Where a frame `frameWidth` pixels wide goes in a text area of `columns` x `rows` cells of
// `areaWidth` x `areaHeight` pixels, leaving `spareRows` rows free at the bottom, and no
// larger than `maxWidth` x `maxHeight` (0: any size) where the terminal limits its images.
PicturePlace PlacePicture(int frameWidth, int areaWidth, int areaHeight, int columns, int rows, int spareRows,
                          int maxWidth = 0, int maxHeight = 0);

// The frame's row shown in row `y` (from 0) of a picture `height` rows high.
inline int SourceRow(int y, int frameHeight, int height) { return int(std::int64_t(y) * frameHeight / height); }

// A picture as palette indices, row by row.
struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
};

// `frame` at the size of `place`, in indices of its own colours. False when the frame has
// more than 256 colours.
bool ScalePicture(const FrameImage& frame, const PicturePlace& place, IndexedPicture& out);

// The rows of `now` that differ from `before` (the same size) in colour: from `first` up to
// but not including `end`; first == end when none does.
struct RowSpan {
  int first = 0;
  int end = 0;
};
RowSpan ChangedRows(const IndexedPicture& before, const IndexedPicture& now);

// The rows of a picture to send again for the changed rows `changed`: from a multiple of
// `cellHeight` (an image starts at the top of a cell) for a multiple of six rows (a sixel
// band is six rows high), or to the picture's end.
RowSpan BandToSend(RowSpan changed, int cellHeight, int height);

// Rows `span` of `picture`, with its palette.
void CutRows(const IndexedPicture& picture, RowSpan span, IndexedPicture& out);

}  // namespace klv5
