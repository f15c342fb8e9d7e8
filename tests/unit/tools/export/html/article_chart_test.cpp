// SPDX-License-Identifier: GPL-2.0-or-later
// Charts in an article: records named by a line and made of labelled fields at one column,
// the same labels in every record, found as the site's tables.
#include "tools/export/html/article_chart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace klv5 {
namespace {

// Lines as text, '#' a block (DBh, decoration), '~' a blank on a blue background (a swatch).
std::vector<std::uint8_t> Cells(const std::vector<std::string>& lines) {
  std::vector<std::uint8_t> cells;
  for (const std::string& line : lines) {
    for (std::size_t c = 0; c < 80; ++c) {
      const char ch = c < line.size() ? line[c] : ' ';
      cells.push_back(ch == '#' ? 0xDB : ch == '~' ? ' ' : std::uint8_t(ch));
      cells.push_back(ch == '~' ? 0x17 : 0x07);
    }
  }
  return cells;
}

std::string Text(const std::vector<std::uint8_t>& cells, const LineCells& at) {
  std::string out;
  for (int c = at.from; c < at.to; ++c) out += char(cells[at.line * 160 + std::size_t(c) * 2]);
  return out;
}

// A record of the chart: a rule with its name, a drawing beside two fields, a line of the
// drawing alone.
std::vector<std::string> Record(const std::string& name, const std::string& number, const std::string& use) {
  return {"##### " + name + " #####", "###  Number   " + number, "# #  Used for  " + use, "###"};
}

std::vector<std::uint8_t> Chart3(std::vector<std::string> before, const std::vector<std::vector<std::string>>& records,
                                 std::vector<std::string> after) {
  for (const auto& r : records) before.insert(before.end(), r.begin(), r.end());
  before.insert(before.end(), after.begin(), after.end());
  return Cells(before);
}

TEST(Charts, RecordsOfTheSameLabelsMakeATable) {
  const std::vector<std::uint8_t> cells =
      Chart3({"A chart:", ""},
             {Record("Code 1", "1", "one thing"), Record("Code 2", "2", "~~~"), Record("Code 3", "3", "a third")},
             {"", "The end."});
  const std::vector<Chart> charts = FindCharts(cells);
  ASSERT_EQ(charts.size(), 1u);
  const Chart& chart = charts[0];
  EXPECT_EQ(chart.firstLine, 2u);
  EXPECT_EQ(chart.endLine, 14u);
  EXPECT_EQ(chart.labelColumn, 5);
  EXPECT_EQ(chart.labels, (std::vector<std::string>{"Number", "Used for"}));
  ASSERT_EQ(chart.records.size(), 3u);
  const char* names[] = {"Code 1", "Code 2", "Code 3"};
  const char* uses[] = {"one thing", "   ", "a third"};
  for (std::size_t r = 0; r < 3; ++r) {
    const ChartRecord& record = chart.records[r];
    EXPECT_EQ(Text(cells, record.name), names[r]) << "the rule around the name is decoration";
    ASSERT_EQ(record.values.size(), 2u);
    EXPECT_EQ(Text(cells, record.values[0]), std::to_string(r + 1));
    EXPECT_EQ(Text(cells, record.values[1]), uses[r]) << "a swatch of colour is a value";
    EXPECT_EQ(record.endLine - record.firstLine, 4u) << "the drawing's last line is the record's";
  }
}

TEST(Charts, WhatIsNoChart) {
  const struct {
    const char* what;
    std::vector<std::vector<std::string>> records;
  } cases[] = {
      {"two records", {Record("Code 1", "1", "x"), Record("Code 2", "2", "y")}},
      {"labels that differ",
       {Record("Code 1", "1", "x"),
        {"## Code 2 ##", "###  Number   2", "# #  Kind of  y"},
        Record("Code 3", "3", "z")}},
      {"an empty line inside the records",
       {Record("Code 1", "1", "x"),
        {"## Code 2 ##", "###  Number   2", "", "# #  Used for  y"},
        Record("Code 3", "3", "z")}},
      {"a field a record", {{"Name 1", "  Number   1"}, {"Name 2", "  Number   2"}, {"Name 3", "  Number   3"}}},
  };
  for (const auto& c : cases) EXPECT_TRUE(FindCharts(Chart3({"Prose."}, c.records, {})).empty()) << c.what;
  // Prose that happens to hold double blanks is none either.
  EXPECT_TRUE(FindCharts(Cells({"Title", "Some words  and more", "Other words  and more", "Title",
                                "Some words  and more", "Other words  and more"}))
                  .empty());
}

}  // namespace
}  // namespace klv5
