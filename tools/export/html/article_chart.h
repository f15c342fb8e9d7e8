// SPDX-License-Identifier: GPL-2.0-or-later
// A chart in an article, as the character chart sets one: three records or more in a row,
// each a line that names it followed by lines of fields (a label at one column, then two
// blanks or more and its value), the same labels in the same order in every record. Lines
// that hold decoration alone (DecorationCells: a drawing, a rule) may stand among the fields;
// an empty line ends a record. The text site shows such a chart as a table: a row a record,
// a column a label, each row headed by the record's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace klv5 {

// Cells [from, to) of one line of an article.
struct LineCells {
  std::size_t line = 0;
  int from = 0, to = 0;
};

struct ChartRecord {
  std::size_t firstLine = 0, endLine = 0;  // its lines, [first, end), the name's first
  LineCells name;                          // the words of its first line, decoration left out
  std::vector<LineCells> values;           // one for each of the chart's labels; may be empty
};

struct Chart {
  std::size_t firstLine = 0, endLine = 0;  // the lines it takes, [first, end)
  int labelColumn = 0;                     // where the labels start; the drawings stand left of it
  std::vector<std::string> labels;         // UTF-8
  std::vector<ChartRecord> records;
};

// The charts of an article's cells (160 bytes a line), in the order of their lines.
std::vector<Chart> FindCharts(std::span<const std::uint8_t> cells);

}  // namespace klv5
