// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/export/html/article_prose.h"

#include <algorithm>

#include "platform/render/cp437.h"
#include "tools/export/html/search_words.h"

namespace klv5 {
namespace {

// Splits an article's 80-column screen cells into blocks in line order: charts, headings,
// paragraphs and preformatted text. Each line is measured once; LayOutProse then places charts and
// headings itself and hands each remaining run of non-blank lines to BlockLayout. Both append to
// the same vector, and BlockLayout extends its last block, so a run's block is closed before
// anything else is added. Text blocks hold cell ranges, not copied text.
constexpr std::size_t kLineBytes = 160;
constexpr int kColumnGap = 3;

bool Blank(std::uint8_t code) { return code == ' ' || code == 0 || code == 0xFF; }

struct Line {
  const std::uint8_t* cells = nullptr;
  int first = -1, last = -1;  // the first and last cell that shows, -1 for a blank line
  bool columns = false;       // a gap of kColumnGap blanks or more inside it
  int bulletText = -1;        // where the text after a bullet starts, -1 for no bullet

  std::uint8_t Char(int c) const { return cells[c * 2]; }
};

Line Measure(const std::uint8_t* cells) {
  Line line;
  line.cells = cells;
  int gap = 0;
  for (int c = 0; c < 80; ++c) {
    if (Blank(cells[c * 2])) {
      ++gap;
      continue;
    }
    // The blanks before the first character are indent, not a gap, so they never set `columns`.
    if (line.first < 0) line.first = c;
    else if (gap >= kColumnGap) line.columns = true;
    line.last = c;
    gap = 0;
  }
  // A bullet is one non-word character, exactly one blank, then text: a mark at cell 2 puts
  // bulletText at 4.
  if (line.first >= 0 && line.first + 2 <= line.last) {
    const std::uint8_t mark = line.Char(line.first);
    if (!IsSearchWordCharacter(Cp437ToUnicode(mark)) && Blank(line.Char(line.first + 1)) &&
        !Blank(line.Char(line.first + 2)))
      line.bulletText = line.first + 2;
  }
  return line;
}

bool Letter(std::uint8_t code) { return IsSearchWordCharacter(Cp437ToUnicode(code)) && !(code >= '0' && code <= '9'); }

// A line that ends in a word's hyphen, to be joined to a line that starts with a letter.
bool EndsInHyphen(const Line& line) {
  // The first test rejects a lone '-' and keeps `last - 1` inside the line.
  return line.last > line.first && line.Char(line.last) == '-' && Letter(line.Char(line.last - 1));
}

class BlockLayout {
 public:
  BlockLayout(const std::vector<Line>& lines, std::vector<ProseBlock>& out) : lines_(lines), out_(out) {}

  // Lines [first, end), none of them blank.
  void LayOut(std::size_t first, std::size_t end) {
    int indent = 80;
    std::size_t columned = 0;
    for (std::size_t l = first; l < end; ++l) {
      indent = std::min(indent, lines_[l].first);
      columned += lines_[l].columns;
    }
    // Half the lines with column gaps make the whole run preformatted: 2 of 4 do, 2 of 5 do not.
    if (columned * 2 >= end - first) {
      for (std::size_t l = first; l < end; ++l) Preformatted(l);
      Close();
      return;
    }
    int continues = -1;  // the indent that continues the open paragraph, -1 for none
    for (std::size_t l = first; l < end; ++l) {
      const Line& line = lines_[l];
      const bool paragraphOpen = open_ == ProseBlock::Kind::kParagraph;
      if (line.columns) {
        Preformatted(l);
        continues = -1;
      } else if (line.bulletText >= 0 || (line.first == indent && !(paragraphOpen && continues == indent))) {
        // With a least indent of 2, a bullet there has its text at 4: a following line at 4 joins
        // it, one at 2 starts a new paragraph. After a plain line at 2, the next at 2 joins.
        Close();
        Start(ProseBlock::Kind::kParagraph, l);
        continues = line.bulletText >= 0 ? line.bulletText : indent;
      } else if (paragraphOpen && line.first == continues) {
        Join(l);
      } else {
        // An indent that fits neither case keeps its layout, and the next line cannot join a
        // paragraph across it.
        Preformatted(l);
        continues = -1;
      }
    }
    Close();
  }

 private:
  void Start(ProseBlock::Kind kind, std::size_t l) {
    out_.push_back({kind, {}, 0});
    open_ = kind;
    Piece(l, false);
  }
  void Piece(std::size_t l, bool tight) {
    const Line& line = lines_[l];
    out_.back().pieces.push_back({{l, line.first, line.last + 1}, tight});
    last_ = l;
  }
  // The hyphen test needs last_ to be still the previous line; Piece moves it on afterwards.
  void Join(std::size_t l) { Piece(l, EndsInHyphen(lines_[last_]) && Letter(lines_[l].Char(lines_[l].first))); }
  void Preformatted(std::size_t l) {
    if (open_ != ProseBlock::Kind::kPreformatted) {
      Close();
      out_.push_back({ProseBlock::Kind::kPreformatted, {}, 0});
      open_ = ProseBlock::Kind::kPreformatted;
    }
    Piece(l, false);
  }
  // Ends the open block; a preformatted block's lines start at its least indent.
  void Close() {
    // Lines starting at 4 and 7 both get `from` 4, so the second keeps its three leading blanks.
    if (open_ == ProseBlock::Kind::kPreformatted) {
      int indent = 80;
      for (const ProseBlock::Piece& p : out_.back().pieces) indent = std::min(indent, p.cells.from);
      for (ProseBlock::Piece& p : out_.back().pieces) p.cells.from = indent;
    }
    open_ = ProseBlock::Kind::kHeading;  // none open
  }

  const std::vector<Line>& lines_;
  std::vector<ProseBlock>& out_;
  ProseBlock::Kind open_ = ProseBlock::Kind::kHeading;
  std::size_t last_ = 0;
};

}  // namespace

std::vector<ProseBlock> LayOutProse(std::span<const std::uint8_t> cells, const std::vector<bool>& headings,
                                    const std::vector<Chart>& charts) {
  const std::size_t count = cells.size() / kLineBytes;
  std::vector<Line> lines;
  lines.reserve(count);
  for (std::size_t l = 0; l < count; ++l) lines.push_back(Measure(&cells[l * kLineBytes]));
  std::vector<ProseBlock> out;
  BlockLayout layout(lines, out);
  std::size_t chart = 0;
  for (std::size_t l = 0; l < count;) {
    // Charts must come in line order without overlap, since only the next one is compared. The
    // block carries the chart's index instead of pieces.
    if (chart < charts.size() && charts[chart].firstLine == l) {
      out.push_back({ProseBlock::Kind::kChart, {}, chart});
      l = charts[chart++].endLine;
      continue;
    }
    if (lines[l].first < 0) {
      ++l;
      continue;
    }
    if (l < headings.size() && headings[l]) {
      out.push_back({ProseBlock::Kind::kHeading, {{{l, lines[l].first, lines[l].last + 1}, false}}, 0});
      ++l;
      continue;
    }
    // Line `l` has passed all three tests above, so the run holds at least one line and the loop
    // advances.
    std::size_t end = l;
    while (end < count && lines[end].first >= 0 && !(end < headings.size() && headings[end]) &&
           !(chart < charts.size() && charts[chart].firstLine == end))
      ++end;
    layout.LayOut(l, end);
    l = end;
  }
  return out;
}

}  // namespace klv5
