// SPDX-License-Identifier: GPL-2.0-or-later
// The starter issue's Ansi/2 font, drawn here: ASCII from a 5-by-8 design doubled in height,
// box drawing, blocks, shades, arrows and the pager bar's two cells (90h, 91h) computed.
// Codes it does not draw are blank.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/formats/psf_font.h"

namespace klv5 {

Font8x16 StarterFont();

// A font as a PSF1 file of 256 glyphs without a Unicode table (glyph N is code N).
std::vector<std::uint8_t> Psf1File(const Font8x16& font);

}  // namespace klv5
