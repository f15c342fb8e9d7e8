// SPDX-License-Identifier: GPL-2.0-or-later
// An article's lines as reflowed prose: paragraphs joined across lines, bullets with their
// hanging lines, blocks and lines set in columns kept as they are, sub-headings and charts.
#include "tools/export/html/article_prose.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace klv5 {
namespace {

// Lines of grey text on black; "" is a blank line.
std::vector<std::uint8_t> Cells(const std::vector<std::string>& lines) {
  std::vector<std::uint8_t> cells;
  for (const std::string& line : lines) {
    // Every line becomes 80 cells of two bytes, padded with blanks, so line n starts at byte n *
    // 160, as Describe expects. Text past 80 characters would be dropped.
    for (std::size_t c = 0; c < 80; ++c) {
      cells.push_back(c < line.size() ? std::uint8_t(line[c]) : ' ');
      // One attribute throughout, so the blocks in these tests depend on the characters and
      // blanks, not on colour.
      cells.push_back(0x07);
    }
  }
  return cells;
}

// The blocks as text: "p:" a paragraph (its pieces joined as the site joins them), "h:" a
// heading, "pre:" a preformatted block (its lines joined by '/'), "chart" a chart.
std::vector<std::string> Describe(const std::vector<std::uint8_t>& cells, const std::vector<ProseBlock>& blocks) {
  auto text = [&](const LineCells& at) {
    std::string out;
    for (int c = at.from; c < at.to; ++c) out += char(cells[at.line * 160 + std::size_t(c) * 2]);
    return out;
  };
  std::vector<std::string> out;
  for (const ProseBlock& b : blocks) {
    std::string d;
    switch (b.kind) {
      case ProseBlock::Kind::kParagraph:
        d = "p:";
        // A tight piece follows the one before it without a blank. That is how "four-" and
        // "channel" read "four-channel", while "1-" and "2" read "1- 2".
        for (std::size_t i = 0; i < b.pieces.size(); ++i)
          d += (i == 0 || b.pieces[i].tight ? "" : " ") + text(b.pieces[i].cells);
        break;
      case ProseBlock::Kind::kHeading: d = "h:" + text(b.pieces[0].cells); break;
      case ProseBlock::Kind::kPreformatted:
        d = "pre:";
        // The pieces keep what is left of their indent, so a wrong margin shows as extra or
        // missing blanks after a '/'.
        for (std::size_t i = 0; i < b.pieces.size(); ++i) d += (i == 0 ? "" : "/") + text(b.pieces[i].cells);
        break;
      // The number is the chart's index in the list given to LayOutProse, counted from 0.
      case ProseBlock::Kind::kChart: d = "chart " + std::to_string(b.chart); break;
    }
    // One string for each block, so the comparison also catches a block too many, too few or out
    // of order.
    out.push_back(d);
  }
  return out;
}

TEST(Prose, JoinsParagraphsAndKeepsWhatIsSetInColumns) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> blocks;
  } cases[] = {
      {"blank lines part paragraphs",
       {"One line", "and the next.", "", "", "Another."},
       {"p:One line and the next.", "p:Another."}},
      {"a word broken at its hyphen joins again; a dash between words does not",
       {"four-", "channel music - and", "more"},
       {"p:four-channel music - and more"}},
      {"a number's hyphen is not a word's", {"page 1-", "2"}, {"p:page 1- 2"}},
      {"the block's own indent is the margin", {"   Indented all", "   the way."}, {"p:Indented all the way."}},
      {"a bullet starts a paragraph that its hanging lines continue",
       {"Intro:", "  \xFE The first point", "    goes on.", "  \xFE The second.", "After the list."},
       {"p:Intro:", "p:\xFE The first point goes on.", "p:\xFE The second.", "p:After the list."}},
      {"a block of columns is kept whole, from its least indent",
       {"  Esc       leave", "              the menu.", "  F1        status", "  Home End  top"},
       {"pre:Esc       leave/            the menu./F1        status/Home End  top"}},
      {"a line in columns inside prose is kept, the prose around it joined",
       {"Some text", "that goes on.", "  a    b", "More text", "of it."},
       {"p:Some text that goes on.", "pre:a    b", "p:More text of it."}},
      {"a line indented further with no bullet is kept",
       {"Text here", "      indented", "text again"},
       {"p:Text here", "pre:indented", "p:text again"}},
      {"two blanks in a row are no columns", {"End.  Next one", "follows."}, {"p:End.  Next one follows."}},
      {"a line alone, however indented, is a paragraph", {"", "                  -- the editor"}, {"p:-- the editor"}},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> cells = Cells(c.lines);
    // No heading flags and no charts are passed, so the blocks come from the lines alone.
    EXPECT_EQ(Describe(cells, LayOutProse(cells, {}, {})), c.blocks) << c.what;
  }
}

// No blank line parts this text, so the breaks must come from the heading flag and the chart's
// span. Without them "Text before" and "text after" would have nothing between them to end a
// paragraph.
TEST(Prose, SubHeadingsAndChartsTakeTheirOwnLines) {
  const std::vector<std::uint8_t> cells = Cells({"Text before", "Heading", "text after", "chart 1", "chart 2", "tail"});
  Chart chart;
  chart.firstLine = 3;
  chart.endLine = 5;
  const std::vector<bool> headings = {false, true, false, false, false, false};
  EXPECT_EQ(Describe(cells, LayOutProse(cells, headings, {chart})),
            (std::vector<std::string>{"p:Text before", "h:Heading", "p:text after", "chart 0", "p:tail"}));
}

}  // namespace
}  // namespace klv5
