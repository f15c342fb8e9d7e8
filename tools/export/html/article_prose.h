// SPDX-License-Identifier: GPL-2.0-or-later
// An article's lines as reflowed prose, for narrow screens: what a line of the screen is part
// of. The rule:
//   - blank lines separate blocks;
//   - a sub-heading (FindSubHeadings) is a heading, a chart (FindCharts) a table;
//   - a block is kept as it is (preformatted) when half of its lines or more are set in
//     columns, with a gap of three blanks or more inside the line;
//   - else its lines at the block's own indent join into a paragraph, a word broken at its
//     hyphen joined again; a line that starts with a sign and a blank (a bullet), at any
//     indent, starts a paragraph of its own, which the lines indented to its text continue;
//   - a line set in columns, or indented further with no bullet to continue, is kept as it is
//     with the lines like it beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/export/html/article_chart.h"

namespace klv5 {

struct ProseBlock {
  enum class Kind { kParagraph, kHeading, kPreformatted, kChart };
  Kind kind = Kind::kParagraph;
  // The cells each piece shows: a paragraph's pieces joined (a blank between them unless
  // the next is `tight`), a preformatted block's a line each, from the block's least indent.
  struct Piece {
    LineCells cells;
    bool tight = false;
  };
  std::vector<Piece> pieces;
  std::size_t chart = 0;  // kChart: which of the charts
};

// The blocks of an article's cells (160 bytes a line) in order; `headings` has a flag for
// each line, `charts` are the article's charts.
std::vector<ProseBlock> LayOutProse(std::span<const std::uint8_t> cells, const std::vector<bool>& headings,
                                    const std::vector<Chart>& charts);

}  // namespace klv5
