// SPDX-License-Identifier: GPL-2.0-or-later
// ANSI art as klvpack writes it (the starter's, the exports'): a line of the file a row of
// the screen, so that a maker can edit a row in a text editor and leave the others in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/process.h"
#include "tools/formats/ansi_art.h"
#include "tools/starter/issue_starter.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The art's lines before its end-of-file mark.
std::vector<std::string> ArtLines(const std::string& file) {
  std::vector<std::string> lines;
  const std::string art = file.substr(0, file.find('\x1A'));
  std::size_t start = 0;
  for (std::size_t end; (end = art.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(art.substr(start, end - start));
  lines.push_back(art.substr(start));
  return lines;
}

std::vector<std::uint8_t> Row(const TextCanvas& c, int y) {
  return {c.cells.begin() + long(y) * 160, c.cells.begin() + long(y + 1) * 160};
}

// Each row of the cells comes back the same, whatever fills it: blanks at its end, a colour
// to its last column, all 80 columns, or nothing; the row count too, blank last rows and all.
TEST(WrittenArt, EveryRowReadsBackAsItWasAndEndsItsLine) {
  std::vector<std::uint8_t> cells;
  auto row = [&cells](const std::string& text, std::uint8_t attr, std::uint8_t rest) {
    for (int c = 0; c < 80; ++c) {
      cells.push_back(c < int(text.size()) ? std::uint8_t(text[std::size_t(c)]) : ' ');
      cells.push_back(c < int(text.size()) ? attr : rest);
    }
  };
  row("short", 0x0E, 0x07);               // blanks after it
  row("", 0x07, 0x07);                    // an empty row
  row("a bar to the edge", 0x1F, 0x10);   // blue to column 80
  row(std::string(80, '#'), 0x0A, 0x07);  // all 80 columns
  row("after the full row", 0x07, 0x07);
  row("", 0x07, 0x07);  // blank last rows are kept
  row("", 0x07, 0x07);
  const int rows = int(cells.size() / 160);
  const std::string file = [&] {
    const auto bytes = WriteAnsiArt(cells, rows, "rows", false);
    return std::string(bytes.begin(), bytes.end());
  }();
  const AnsiArt art = ReadAnsiArt(Bytes(file));
  ASSERT_EQ(art.canvas.Rows(), rows);
  EXPECT_EQ(art.canvas.cells, cells);
  // One line a row, the row with a character in column 80 too.
  EXPECT_EQ(ArtLines(file).size(), std::size_t(rows));
}

// The starter's art: a longer text on one row leaves every other row where it was.
TEST(WrittenArt, TheStartersArtTakesAnEditToOneRow) {
  test::TempDir dir("starterart");
  std::vector<std::string> written;
  std::string error;
  ASSERT_TRUE(WriteStarterIssue((dir / "src").string(), &written, &error)) << error;
  for (const char* name : {"pages/p2-more.ans", "articles/making.ans"}) {
    SCOPED_TRACE(name);
    const std::string file = test::ReadFile(dir / "src" / name);
    const AnsiArt before = ReadAnsiArt(Bytes(file));
    const std::vector<std::string> lines = ArtLines(file);
    ASSERT_EQ(lines.size(), std::size_t(before.canvas.Rows()));
    // A row with text on it, not the last: say more on it.
    int edited = -1;
    for (int y = 0; y + 1 < before.canvas.Rows() && edited < 0; ++y) {
      const std::string& line = lines[std::size_t(y)];
      int end = 80;  // the row's last cell that is not a space
      while (end > 0 && before.canvas.cells[std::size_t(y) * 160 + std::size_t(end - 1) * 2] == ' ') --end;
      if (!line.empty() && line.back() >= 'a' && line.back() <= 'z' && end < 70) edited = y;
    }
    ASSERT_GE(edited, 0);
    std::string changed;
    for (std::size_t y = 0; y < lines.size(); ++y) {
      changed += lines[y] + (int(y) == edited ? " and more" : "") + (y + 1 < lines.size() ? "\r\n" : "");
    }
    changed += file.substr(file.find('\x1A'));
    const AnsiArt after = ReadAnsiArt(Bytes(changed));
    ASSERT_EQ(after.canvas.Rows(), before.canvas.Rows());
    for (int y = 0; y < before.canvas.Rows(); ++y) {
      if (y != edited) { EXPECT_EQ(Row(after.canvas, y), Row(before.canvas, y)) << "row " << y + 1; }
    }
    EXPECT_NE(Row(after.canvas, edited), Row(before.canvas, edited));
  }
}

}  // namespace
}  // namespace klv5
