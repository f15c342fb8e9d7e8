// SPDX-License-Identifier: GPL-2.0-or-later
// The colours a VGA BIOS loads at a mode set.
#pragma once

#include <array>
#include <cstdint>

namespace klv5 {

// DAC entries 0..63 of the 16-colour modes: the 64 EGA colours (rgbRGB bits). 192 bytes.
const std::array<std::uint8_t, 192>& EgaDacColours();
// All 256 DAC entries of mode 13h: the 16 CGA colours, 16 greys, 9 rings of 24 hues, 8 blacks.
const std::array<std::uint8_t, 768>& StandardVgaDacColours();
// The attribute controller palette of the colour text modes.
inline constexpr std::array<std::uint8_t, 16> kTextAttributePalette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                                       0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

}  // namespace klv5
