// SPDX-License-Identifier: GPL-2.0-or-later
// A picture through kitty's graphics protocol: its RGB pixels compressed with zlib, sent in
// chunks, as one image whose id and placement stay the same, so that each frame replaces the
// last in place.
#pragma once

#include <string>

#include "platform/backends/terminal/terminal_picture.h"

namespace klv5 {

// The id of the one image the reader places.
inline constexpr int kKittyImageId = 5150;

// Appends what shows `picture` at the cursor as image kKittyImageId (replacing it and its
// placement where it is shown already), the cursor left where it was, no answer asked for.
// False when the pixels cannot be compressed.
bool EncodeKitty(const IndexedPicture& picture, std::string& out);

// What deletes the image, its placements and its pixels.
inline constexpr char kDeleteKittyImage[] = "\x1b_Ga=d,d=I,q=2,i=5150\x1b\\";

}  // namespace klv5
