// SPDX-License-Identifier: GPL-2.0-or-later
// The VGA intro: the text screen fades out, a logo zooms in and out over a star field, a
// full-screen picture drops in with three bounces, its colours that are not clearly blue
// fade out, a strip at the bottom right is blanked, and the screen fades back to text mode.
#pragma once

#include <cstdint>

#include "intro/vga_graphics.h"

namespace klv5 {

// Plays the intro from the content stream (klv5.tmp, open for reading). Returns in 80x25
// text mode with the cursor hidden; a key pressed meanwhile is still waiting. When the
// virtual screen cannot be had it ends the program: text mode, a cleared screen,
// "KLV_ERROR : Insufficient memory for virtual screens" on standard output, the sound kit
// closed, the cursor shown, exit code 1.
void PlayIntro();

// The logo's palette into the DAC and its bitmap into the virtual screen from its first
// byte, from the block 10528 bytes before the end of the content file.
void LoadIntroLogo(ScreenBuffer virtualScreen);

// Video memory shows the picture raised by d rows (0..199): screen rows 0..199 - d get
// picture rows d..199. Falling leaves the rows below as they were; rising sets them to 0.
enum class RaiseForm { Falling, Rising };
void ShowRaisedPicture(ConstScreenBuffer picture, int d, RaiseForm form);

// The colour test: a colour stays only when its blue exceeds both red and green by 10.
bool ClearlyBlue(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// After the colour test the intro fills this strip with colour 0, in the picture and on the
// screen: rows 170 to 199, columns 140 to 319.
inline constexpr int kBlankStripTop = 170;
inline constexpr int kBlankStripLeft = 140;

// The zoom's logo rectangle for factor k (21..110): W = 4096 / k, H = 2560 / k, centred.
struct ZoomRect {
  std::int16_t x0, y0, w, h;
};
ZoomRect ZoomRectangle(int k);

}  // namespace klv5
