// SPDX-License-Identifier: GPL-2.0-or-later
// A VGA as the video BIOS leaves it after setting text mode 3.
#pragma once

#include "platform/pc/video_bios.h"

namespace klv5::test {

inline VgaState TextModeVga() {
  VgaState vga;
  SetVideoMode(vga, 0x03);
  return vga;
}

}  // namespace klv5::test
