// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/intro_pictures.h"

#include <algorithm>

#include "content/content_layout.h"

namespace klv5 {
namespace {

// Copies the palette that starts `fromEnd` bytes before the end, then the width * height pixels
// right behind it. There is no range check: the content must reach back `fromEnd` bytes, and
// palette and pixels must fit in them.
IndexedPicture PictureFromEnd(const std::vector<std::uint8_t>& content, std::uint32_t fromEnd, int width, int height) {
  IndexedPicture pic;
  pic.width = width;
  pic.height = height;
  const auto at = content.end() - long(fromEnd);
  std::copy(at, at + kPaletteBytes, pic.palette.begin());
  pic.pixels.assign(at + kPaletteBytes, at + kPaletteBytes + long(width) * long(height));
  return pic;
}

}  // namespace

// The pixels take 320 * 200 = 64000 bytes.
IndexedPicture IntroPictureOf(const std::vector<std::uint8_t>& content) {
  return PictureFromEnd(content, kIntroPictureFromEnd, 320, 200);
}

IndexedPicture IntroLogoOf(const std::vector<std::uint8_t>& content) {
  return PictureFromEnd(content, kIntroLogoFromEnd, 160, 61);
}

}  // namespace klv5
