// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/export/html/article_chart.h"

#include <array>
#include <optional>

#include "platform/render/cp437.h"
#include "tools/export/html/html_export.h"

namespace klv5 {
namespace {

constexpr std::size_t kLineBytes = 160;
constexpr int kMaxLabelCells = 24;
constexpr std::size_t kMinRecords = 3;
constexpr std::size_t kMinFields = 2;

bool Blank(std::uint8_t code) { return code == ' ' || code == 0 || code == 0xFF; }
bool Letter(std::uint8_t code) { return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'); }

// A line's characters with its decoration as blanks, and whether it had any.
struct SeenLine {
  std::array<std::uint8_t, 80> chars{};  // decoration as blanks
  std::array<std::uint8_t, 80> raw{};    // as the screen has them
  std::array<std::uint8_t, 80> attrs{};
  bool decorated = false;
  int first = -1, last = -1;  // the first and last cell that shows, -1 for none
};

SeenLine See(const std::uint8_t* row) {
  SeenLine seen;
  const std::array<bool, 80> hidden = DecorationCells(row);
  for (int c = 0; c < 80; ++c) {
    const std::uint8_t code = row[c * 2];
    seen.decorated = seen.decorated || (hidden[std::size_t(c)] && !Blank(code));
    seen.chars[std::size_t(c)] = hidden[std::size_t(c)] ? ' ' : code;
    seen.raw[std::size_t(c)] = code;
    seen.attrs[std::size_t(c)] = row[c * 2 + 1];
    if (!Blank(seen.chars[std::size_t(c)])) {
      if (seen.first < 0) seen.first = c;
      seen.last = c;
    }
  }
  return seen;
}

struct Field {
  std::string label;
  LineCells value;
};

// A field whose label starts at `column`: a letter, then the label's cells up to two blanks
// in a row, then its value, from the first cell after them that shows a character (a run of
// signs too: there it is what the record is about) or a background of its own (a swatch of
// colour) to the last such cell.
std::optional<Field> FieldAt(const SeenLine& seen, std::size_t line, int column) {
  if (seen.first != column || !Letter(seen.chars[std::size_t(column)])) return std::nullopt;
  int end = column;
  while (end < 80 &&
         !(Blank(seen.chars[std::size_t(end)]) && (end + 1 == 80 || Blank(seen.chars[std::size_t(end + 1)]))))
    ++end;
  if (end - column > kMaxLabelCells) return std::nullopt;
  Field field;
  for (int c = column; c < end; ++c) AppendUtf8(field.label, Cp437ToUnicode(seen.chars[std::size_t(c)]));
  const std::uint8_t back = seen.attrs[std::size_t(column)] >> 4;
  auto shows = [&](int c) { return !Blank(seen.raw[std::size_t(c)]) || (seen.attrs[std::size_t(c)] >> 4) != back; };
  int from = end;
  while (from < 80 && !shows(from)) ++from;
  int to = 80;
  while (to > from && !shows(to - 1)) --to;
  field.value = {line, from, to};
  return field;
}

// The record that starts at line `at`, if one does: its name's line, then fields at one
// column and lines of decoration alone. Its labels go to *labels.
std::optional<ChartRecord> RecordAt(const std::vector<SeenLine>& lines, std::size_t at, int* column,
                                    std::vector<std::string>* labels) {
  const SeenLine& name = lines[at];
  if (name.first < 0) return std::nullopt;
  ChartRecord record;
  record.firstLine = at;
  record.name = {at, name.first, name.last + 1};
  labels->clear();
  *column = -1;
  std::size_t l = at + 1;
  for (; l < lines.size(); ++l) {
    const SeenLine& seen = lines[l];
    if (seen.first < 0) {
      if (!seen.decorated) break;  // an empty line
      continue;
    }
    if (*column < 0) *column = seen.first;
    const std::optional<Field> field = *column >= 0 ? FieldAt(seen, l, *column) : std::nullopt;
    if (!field) break;
    labels->push_back(field->label);
    record.values.push_back(field->value);
  }
  // Lines of decoration after the last field belong to the record; an empty line does not.
  record.endLine = l;
  if (labels->size() < kMinFields) return std::nullopt;
  return record;
}

}  // namespace

std::vector<Chart> FindCharts(std::span<const std::uint8_t> cells) {
  const std::size_t count = cells.size() / kLineBytes;
  std::vector<SeenLine> lines;
  lines.reserve(count);
  for (std::size_t l = 0; l < count; ++l) lines.push_back(See(&cells[l * kLineBytes]));
  std::vector<Chart> charts;
  for (std::size_t at = 0; at < count;) {
    Chart chart;
    int column = -1;
    std::optional<ChartRecord> record = RecordAt(lines, at, &column, &chart.labels);
    if (!record) {
      ++at;
      continue;
    }
    chart.labelColumn = column;
    chart.firstLine = at;
    std::vector<std::string> labels;
    while (record) {
      const std::size_t next = record->endLine;
      chart.records.push_back(std::move(*record));
      record.reset();
      if (next >= count) break;
      int nextColumn = -1;
      record = RecordAt(lines, next, &nextColumn, &labels);
      if (record && (nextColumn != column || labels != chart.labels)) record.reset();
    }
    chart.endLine = chart.records.back().endLine;
    if (chart.records.size() >= kMinRecords) {
      at = chart.endLine;
      charts.push_back(std::move(chart));
    } else {
      ++at;
    }
  }
  return charts;
}

}  // namespace klv5
