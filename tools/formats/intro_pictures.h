// SPDX-License-Identifier: GPL-2.0-or-later
// The intro's picture (320 x 200) and logo (160 x 61) as a content file holds them: each its
// palette, then its pixels, at a fixed distance from the file's end.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/formats/indexed_picture.h"

namespace klv5 {

// `content` holds at least the blocks at a content file's end (kTailBytes).
IndexedPicture IntroPictureOf(const std::vector<std::uint8_t>& content);
IndexedPicture IntroLogoOf(const std::vector<std::uint8_t>& content);

}  // namespace klv5
