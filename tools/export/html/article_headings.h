// SPDX-License-Identifier: GPL-2.0-or-later
// An article's sub-headings, as its own lines show them: the sample issue's articles, and the
// magazines of their kind, set a sub-heading as a line alone, a blank line above and below
// it, all its characters in one bright colour that the article's body text does not have,
// beginning with a letter or a digit and not ending with a full stop (which a closing
// sentence or a signature would).
// The text site makes those lines headings that a screen reader can jump between.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace klv5 {

// For each line of an article's cells (160 bytes a line), whether it is a sub-heading. The
// first line, the article's own title line, never is.
std::vector<bool> FindSubHeadings(std::span<const std::uint8_t> cells);

}  // namespace klv5
