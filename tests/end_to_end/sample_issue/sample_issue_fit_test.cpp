// SPDX-License-Identifier: GPL-2.0-or-later
// The sample issue fits the screens it is shown on: no source row is wider than 80 columns,
// nothing reaches the last column but a bar or a frame (a word or a piece of a drawing there is
// what a row cut at 80 columns looks like), every menu text fits between its column and the
// right edge, a framed article's first line says what it says within the 38 columns the pager
// shows of it, and the strip that the intro blanks lies on a plain part of the picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "content/content_layout.h"
#include "intro/play_intro.h"
#include "intro/vga_graphics.h"
#include "platform/render/cp437.h"
#include "tests/support/process.h"
#include "tools/formats/ansi_art.h"
#include "tools/formats/coded_text.h"
#include "tools/formats/text_canvas.h"
#include "tools/inspect/issue_files.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

constexpr int kColumns = 80;
// A run of cells that reaches the last column this long or longer, without letters or
// digits, is a bar running off the edge; anything shorter is a piece of a drawing.
constexpr int kShortestBarAtTheEdge = 8;
// The framed pagers show an article's first line on row 9, its first 38 columns.
constexpr int kFramedHeadingColumns = 38;
// The framed pagers print the two info lines from column 56 of rows 8 and 9.
constexpr int kInfoColumn = 56;

bool Blank(std::uint8_t ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF; }
bool LetterOrDigit(std::uint8_t ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
         (ch >= 0x80 && ch <= 0xA5);  // the accented letters of code page 437
}
bool BoxLine(std::uint8_t ch) { return ch >= 0xB3 && ch <= 0xDA; }

std::string Shown(const std::uint8_t* cells, int from, int to) {
  std::string cp437;
  for (int c = from; c < to; ++c) cp437 += char(cells[std::size_t(c) * 2]);
  return Cp437ToUtf8(cp437);
}

// What stands cut at the right edge of an 80-cell row, or nothing when the row ends in a
// blank, a bar running off the edge, or a frame's box line.
std::optional<std::string> CutAtTheEdge(const std::uint8_t* row) {
  int from = kColumns;
  while (from > 0 && !Blank(row[std::size_t(from - 1) * 2])) --from;
  if (from == kColumns) return std::nullopt;
  bool letters = false, boxOnly = true;
  for (int c = from; c < kColumns; ++c) {
    letters = letters || LetterOrDigit(row[std::size_t(c) * 2]);
    boxOnly = boxOnly && BoxLine(row[std::size_t(c) * 2]);
  }
  if (!letters && (boxOnly || kColumns - from >= kShortestBarAtTheEdge)) return std::nullopt;
  return Shown(row, from, kColumns);
}

// The cells of a text-art source as the toolkit reads them, or the reason it refuses them:
// a coded-text row past 80 columns is refused with its line and column; ANSI art with a
// wider SAUCE canvas keeps the columns that the screen would cut.
struct SourceCells {
  TextCanvas canvas;
  std::string refused;
};

SourceCells ReadSourceCells(const fs::path& path) {
  const std::string bytes = test::ReadFile(path);
  SourceCells out;
  const std::string ext = path.extension().string();
  if (ext == ".txt") {
    auto canvas = ReadCodedText(bytes, &out.refused);
    if (canvas) out.canvas = *canvas;
  } else if (ext == ".ans") {
    out.canvas = ReadAnsiArt(std::vector<std::uint8_t>(bytes.begin(), bytes.end())).canvas;
  } else {
    out.canvas.cells.assign(bytes.begin(), bytes.end());
  }
  return out;
}

// Every way a source's rows fail to fit, one line each, numbered from 1.
std::vector<std::string> FitFaults(const SourceCells& source) {
  std::vector<std::string> faults;
  if (!source.refused.empty()) faults.push_back(source.refused);
  const TextCanvas& canvas = source.canvas;
  for (int r = 0; r < canvas.Rows(); ++r) {
    const std::uint8_t* row = &canvas.cells[std::size_t(r) * std::size_t(canvas.width) * 2];
    for (int c = kColumns; c < canvas.width; ++c)
      if (!Blank(row[std::size_t(c) * 2])) {
        faults.push_back(std::to_string(r + 1) + ": wider than 80 columns: " + Shown(row, kColumns, canvas.width));
        break;
      }
    if (canvas.width >= kColumns)
      if (const auto cut = CutAtTheEdge(row)) faults.push_back(std::to_string(r + 1) + ": cut at column 80: " + *cut);
  }
  return faults;
}

SourceCells CodedText(const std::string& text) {
  SourceCells out;
  if (auto canvas = ReadCodedText(text, &out.refused)) out.canvas = *canvas;
  return out;
}

// A row of coded text whose last character stands in column 80 (or, with `over`, past it).
std::string EndingAtTheEdge(const std::string& coded, int over = 0) {
  int width = 0;
  for (std::size_t i = 0; i < coded.size();) {
    if (coded[i] == '|' && i + 2 < coded.size()) {
      i += 3;
      continue;
    }
    NextUtf8(coded, i);
    ++width;
  }
  return std::string(std::size_t(kColumns + over - width), ' ') + coded;
}

TEST(ScreenFit, FindsRowsThatRunPastOrAreCutAtTheRightEdge) {
  struct Case {
    std::string row;
    bool fits;
  };
  const Case cases[] = {
      {EndingAtTheEdge("|08GNU GPL, version 2 or later · made in text mod"), false},
      {EndingAtTheEdge("|08GNU GPL, version 2 or later · made in text mode "), true},
      {EndingAtTheEdge("|07a |08style |07s |08save |07Es"), false},
      {EndingAtTheEdge("|07a |08style |07s |08save |07Esc "), true},
      {EndingAtTheEdge("|17|15screen 2 of 2: this system|16"), false},  // a word on a coloured bar
      {EndingAtTheEdge("|17|15screen 2 of 2: this system |16"), true},
      {EndingAtTheEdge("|05▀▀▀▀▀       ▀    ▀▀▀   ▀▀"), false},  // the foot of a letter cut in half
      {EndingAtTheEdge("|05▄▄▄▄▄▄▄▄▄▄"), true},                  // a bar running off the edge
      {EndingAtTheEdge("║"), true},                              // the right side of a frame
      {EndingAtTheEdge("|07the line is one column too wide", 1), false},
  };
  for (const Case& c : cases) {
    const auto faults = FitFaults(CodedText(c.row));
    EXPECT_EQ(faults.empty(), c.fits) << c.row << "\n" << (faults.empty() ? "" : faults.front());
  }
  const auto wide = FitFaults(CodedText(EndingAtTheEdge("|07one column too wide", 1)));
  ASSERT_EQ(wide.size(), 1u);
  // 61 spaces, then the colour code: the 81st cell is the source line's 84th character.
  EXPECT_EQ(wide.front(), "1:84: the line is longer than 80 columns");
  // ANSI art on a SAUCE canvas of 90 columns: what lies past column 80 would be cut off.
  std::string sauce(128, '\0');
  sauce.replace(0, 7, "SAUCE00");
  sauce[94] = 1, sauce[95] = 1, sauce[96] = 90, sauce[98] = 1;  // character art, ANSi, 90 x 1
  const std::string file = std::string(80, '=') + "123\x1A" + sauce;
  const std::vector<std::uint8_t> art(file.begin(), file.end());
  const auto faults = FitFaults(SourceCells{ReadAnsiArt(art).canvas, ""});
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults.front(), "1: wider than 80 columns: 123       ");
}

// The files of the sample issue's manifest that are screens of text: pages and articles.
std::vector<fs::path> ManifestSources() {
  const std::string manifest = test::ReadFile(fs::path(SAMPLE_ISSUE_SOURCES) / "issue.toml");
  const std::regex named("\"([^\"]+\\.(txt|ans|bin))\"");
  std::vector<fs::path> paths;
  for (auto it = std::sregex_iterator(manifest.begin(), manifest.end(), named); it != std::sregex_iterator(); ++it)
    paths.push_back(fs::path(SAMPLE_ISSUE_SOURCES) / (*it)[1].str());
  return paths;
}

TEST(SampleIssueFit, EveryPageArticleAndTheLoadingScreenFitEightyColumns) {
  std::vector<fs::path> sources = ManifestSources();
  EXPECT_GE(sources.size(), 9u + 12u);  // the nine pages and the articles
  sources.push_back(SAMPLE_LOADING_SCREEN);
  for (const fs::path& path : sources) {
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    for (const std::string& fault : FitFaults(ReadSourceCells(path))) ADD_FAILURE() << path.filename() << ":" << fault;
  }
}

// The width of a menu text as the reader prints it: "|" and the two characters after it set a
// colour, a "|" with fewer than two after it ends the text.
int PrintedWidth(std::string_view coded) {
  int width = 0;
  for (std::size_t i = 0; i < coded.size();) {
    if (coded[i] != '|') {
      ++width, ++i;
    } else if (i + 2 >= coded.size()) {
      break;
    } else {
      i += 3;
    }
  }
  return width;
}

TEST(SampleIssueFit, MenuTextsFitFromTheirColumnAndFramedHeadingsInTheFramesRow) {
  std::string error;
  const auto issue = ReadIssueFiles(SAMPLE_ISSUE, &error);
  ASSERT_TRUE(issue) << error;
  const ContentHeader& h = issue->header;
  int framed = 0;
  for (int m = 0; m < kMenuCount; ++m) {
    for (int i = 0; i <= h.MenuLastEntry[std::size_t(m)] && i < kEntriesPerMenu; ++i) {
      const MenuEntry e = h.Entry(m, i);
      const std::string where = "menu " + std::to_string(m) + " entry " + std::to_string(i) + ": ";
      for (const std::string_view label : {e.LabelNormal(), e.LabelSelected()})
        EXPECT_LE(e.Column() + PrintedWidth(label) - 1, kColumns) << where << Cp437ToUtf8(label);
      if (i == h.MenuLastEntry[std::size_t(m)]) continue;  // drawn only: opens no pager
      for (const std::string_view info : {e.InfoLine1(), e.InfoLine2()})
        EXPECT_LE(kInfoColumn + PrintedWidth(info) - 1, kColumns) << where << Cp437ToUtf8(info);
      if (e.Kind() != kKindFramedArticle) continue;
      ++framed;
      const std::uint32_t start = issue->index[std::size_t(e.ArticleTarget())];
      ASSERT_LE(start + kArticleLineBytes, issue->content.size()) << where;
      const std::uint8_t* heading = &issue->content[start];
      for (int c = kFramedHeadingColumns; c < kColumns; ++c)
        if (LetterOrDigit(heading[std::size_t(c) * 2])) {
          ADD_FAILURE() << where << "the heading goes on past column 38: " << Shown(heading, 0, kColumns);
          break;
        }
    }
  }
  EXPECT_GE(framed, 10);
}

TEST(SampleIssueFit, TheIntrosBlankedStripLeavesTheFinalPictureAsItWas) {
  std::string error;
  const auto issue = ReadIssueFiles(SAMPLE_ISSUE, &error);
  ASSERT_TRUE(issue) << error;
  ASSERT_GE(issue->content.size(), kIntroPictureFromEnd);
  const std::uint8_t* palette = &issue->content[issue->content.size() - kIntroPictureFromEnd];
  const std::uint8_t* pixels = palette + kPaletteBytes;
  // The colour an index shows once the colours that are not clearly blue have faded out.
  const auto final = [palette](int index) {
    const std::uint8_t* rgb = &palette[std::size_t(index) * 3];
    return ClearlyBlue(rgb[0], rgb[1], rgb[2]) ? (rgb[0] << 12) | (rgb[1] << 6) | rgb[2] : 0;
  };
  int differing = 0, kept = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      const int shown = final(pixels[std::size_t(y) * kScreenWidth + std::size_t(x)]);
      if (y >= kBlankStripTop && x >= kBlankStripLeft) differing += shown != final(0);
      else kept += shown != 0;
    }
  EXPECT_EQ(differing, 0) << "pixels of the strip that the blanking would change";
  EXPECT_GT(kept, kScreenWidth * kScreenHeight / 2) << "the final picture outside the strip";
}

}  // namespace
}  // namespace klv5
