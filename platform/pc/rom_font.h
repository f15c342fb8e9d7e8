// SPDX-License-Identifier: GPL-2.0-or-later
// The VGA's ROM font: 256 glyphs of 8 x 16, code page 437 order, 16 bytes a glyph,
// top line first, bit 7 leftmost. Compiled in from Debian's console-data at build time.
#pragma once

#include <array>
#include <cstdint>

namespace klv5 {

extern const std::array<std::uint8_t, 4096> kRomFont8x16;

}  // namespace klv5
