// SPDX-License-Identifier: GPL-2.0-or-later
// UTF-8 text with |NN colour codes as text cells: a page or an article written in any editor.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/formats/text_canvas.h"

namespace klv5 {

// One row a line, at most 80 characters each. "|" and two digits NN set the foreground
// (NN below 16) or the background (NN - 16, 16 to 23), as the reader's own coloured labels
// do; the colours hold until changed, across lines too. Characters are mapped from Unicode to
// code page 437. The text starts in light grey on black. On a fault: nothing, and *error says
// "LINE:COLUMN: what".
std::optional<TextCanvas> ReadCodedText(std::string_view utf8, std::string* error);

}  // namespace klv5
