// SPDX-License-Identifier: GPL-2.0-or-later
// The adapter settings of the pager's Ansi/2 style; they last until the next mode set.
#pragma once

namespace klv5 {

// Characters 8 dots wide on the 25 MHz clock: 80 columns become 640 pixels.
void SetEightDotMode();
// Attribute bit 7 selects a bright background instead of blinking.
void BlinkOff();
// Loads the 256-glyph, 16-line font at the start of the scratch buffer into font block 0.
void LoadFont();

}  // namespace klv5
