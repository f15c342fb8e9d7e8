// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/terminal/terminal_picture.h"

#include <algorithm>
#include <unordered_map>

namespace klv5 {

// Fits a frame to a terminal's text area and works out which rows of it to send again. The place
// computed from the area sets the size and scale at which ScalePicture turns RGB pixels into
// palette indices. ChangedRows compares two such pictures, BandToSend widens the span it finds,
// and CutRows copies those rows into a picture of their own. No state is kept here: the earlier
// picture is passed in.
PicturePlace PlacePicture(int frameWidth, int areaWidth, int areaHeight, int columns, int rows, int spareRows,
                          int maxWidth, int maxHeight) {
  PicturePlace place;
  if (frameWidth <= 0 || columns <= 0 || rows <= spareRows || areaWidth <= 0 || areaHeight <= 0) return place;
  const int cellWidth = areaWidth / columns;
  const int cellHeight = areaHeight / rows;
  if (cellWidth <= 0 || cellHeight <= 0) return place;
  const int usableHeight = cellHeight * (rows - spareRows);
  const int frameHeight43 = frameWidth * 3 / 4;
  // Whole-number division rounds down, so the tighter direction decides: a 320-pixel frame (240
  // high at 4:3) in 1000 x 680 usable pixels gives min(3, 2) = 2.
  place.scale = std::min(areaWidth / frameWidth, usableHeight / frameHeight43);
  if (maxWidth > 0 && maxHeight > 0)
    place.scale = std::min({place.scale, maxWidth / frameWidth, maxHeight / frameHeight43});
  if (place.scale <= 0) return PicturePlace{};
  place.width = frameWidth * place.scale;
  place.height = frameHeight43 * place.scale;
  place.column = (areaWidth - place.width) / 2 / cellWidth;
  place.row = (usableHeight - place.height) / 2 / cellHeight;
  return place;
}

bool ScalePicture(const FrameImage& frame, const PicturePlace& place, IndexedPicture& out) {
  out.width = place.width;
  out.height = place.height;
  out.palette.clear();
  // The frame's colours first, at its own size.
  std::vector<std::uint8_t> indices(frame.pixels.size());
  std::unordered_map<std::uint32_t, std::uint8_t> known;
  std::uint32_t last = ~0u;
  std::uint8_t lastIndex = 0;
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    const std::uint32_t rgb = frame.pixels[i];
    if (rgb != last) {
      auto [it, added] = known.try_emplace(rgb, std::uint8_t(out.palette.size()));
      if (added) {
        // The index cast above has wrapped to 0 for a 257th colour, but this return comes before
        // it is used. `out` is then only partly filled.
        if (out.palette.size() == 256) return false;
        out.palette.push_back(rgb);
      }
      last = rgb;
      lastIndex = it->second;
    }
    indices[i] = lastIndex;
  }
  out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
  // One row at the picture's width, repeated for the rows that show the same frame row.
  std::vector<int> column(std::size_t(out.width));
  for (int x = 0; x < out.width; ++x) column[std::size_t(x)] = x / place.scale;
  int madeFrom = -1;
  for (int y = 0; y < out.height; ++y) {
    std::uint8_t* row = out.pixels.data() + std::size_t(y) * std::size_t(out.width);
    const int from = SourceRow(y, frame.height, out.height);
    // madeFrom starts at -1, which no frame row matches, so the first row is never copied from
    // above the buffer.
    if (from == madeFrom) {
      std::copy_n(row - out.width, out.width, row);
      continue;
    }
    const std::uint8_t* source = indices.data() + std::size_t(from) * std::size_t(frame.width);
    for (int x = 0; x < out.width; ++x) row[x] = source[column[std::size_t(x)]];
    madeFrom = from;
  }
  return true;
}

RowSpan ChangedRows(const IndexedPicture& before, const IndexedPicture& now) {
  if (before.width != now.width || before.height != now.height || before.pixels.size() != now.pixels.size()) {
    return {0, now.height};
  }
  auto rowSame = [&](int y) {
    const std::size_t at = std::size_t(y) * std::size_t(now.width);
    for (std::size_t i = at; i < at + std::size_t(now.width); ++i) {
      // Colours are compared, not indices: palettes are numbered in order of first appearance, so
      // one index can mean different colours in the two pictures.
      if (before.palette[before.pixels[i]] != now.palette[now.pixels[i]]) return false;
    }
    return true;
  };
  RowSpan span{0, now.height};
  while (span.first < span.end && rowSame(span.first)) ++span.first;
  while (span.end > span.first && rowSame(span.end - 1)) --span.end;
  return span;
}

RowSpan BandToSend(RowSpan changed, int cellHeight, int height) {
  if (changed.first >= changed.end) return changed;
  RowSpan band;
  band.first = cellHeight > 0 ? changed.first / cellHeight * cellHeight : 0;
  // Rounds up to whole sixes, counted from the band's start: rows 50 to 53 with 16-pixel cells
  // start at 48, and 5 rows become 6, ending at 54.
  const int rows = (changed.end - band.first + 5) / 6 * 6;
  band.end = std::min(height, band.first + rows);
  return band;
}

void CutRows(const IndexedPicture& picture, RowSpan span, IndexedPicture& out) {
  out.width = picture.width;
  out.height = span.end - span.first;
  // The whole palette goes along, so the copied indices stay valid.
  out.palette = picture.palette;
  const auto from = picture.pixels.begin() + std::ptrdiff_t(span.first) * picture.width;
  out.pixels.assign(from, from + std::ptrdiff_t(out.height) * picture.width);
}

}  // namespace klv5
