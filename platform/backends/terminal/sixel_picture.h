// SPDX-License-Identifier: GPL-2.0-or-later
// A picture as a sixel image, through libsixel: its palette as the colour registers, no
// colour of its own changed by dithering.
#pragma once

#include <string>

#include "platform/backends/terminal/terminal_picture.h"

namespace klv5 {

// Appends the sixel image of `picture` (a DCS string) to `out`; false when libsixel fails.
bool EncodeSixel(const IndexedPicture& picture, std::string& out);

}  // namespace klv5
