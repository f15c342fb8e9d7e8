// SPDX-License-Identifier: GPL-2.0-or-later
// The starter issue's intro picture (320x200) and logo (160x61), computed from fixed numbers:
// a night sky over a lit grid with the name in the starter font. RGB, 0xRRGGBB, with
// fewer than 256 colours each, so a PNG of them keeps its colours exactly.
#pragma once

#include "platform/render/frame_image.h"

namespace klv5 {

FrameImage StarterIntroPicture();
FrameImage StarterLogo();

}  // namespace klv5
