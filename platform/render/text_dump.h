// SPDX-License-Identifier: GPL-2.0-or-later
// The screen as text: what tests and scripts compare.
#pragma once

#include <string>

#include "platform/pc/vga_state.h"

namespace klv5 {

// Text modes: one line per text row with the characters in UTF-8 (code page 437 mapped to
// Unicode), a blank line, then one line per row with the attributes as two hex digits a cell
// (upper case). Mode 13h: the single line "mode 13h". Every line ends with a newline.
std::string TextDump(const VgaState& vga);

}  // namespace klv5
