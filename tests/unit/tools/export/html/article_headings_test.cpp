// SPDX-License-Identifier: GPL-2.0-or-later
// An article's sub-headings by its own lines: a line alone between blank lines, in one bright
// colour that the body does not have, that starts like a heading and does not end a sentence.
#include "tools/export/html/article_headings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace klv5 {
namespace {

// Lines as "A|text": A the attribute as one hex digit of foreground on black, '-' a blank line.
std::vector<std::uint8_t> Cells(const std::vector<std::string>& lines) {
  std::vector<std::uint8_t> cells;
  for (const std::string& line : lines) {
    const std::uint8_t attr = line[0] == '-' ? 0x07 : std::uint8_t(std::stoi(line.substr(0, 1), nullptr, 16));
    const std::string text = line[0] == '-' ? "" : line.substr(2);
    for (std::size_t c = 0; c < 80; ++c) {
      cells.push_back(c < text.size() ? std::uint8_t(text[c]) : ' ');
      cells.push_back(attr);
    }
  }
  return cells;
}

TEST(SubHeadings, ALineAloneInABrightColourOfItsOwnBetweenBlankLines) {
  const std::vector<std::string> body = {"7|Some body text that runs on", "7|and on, in the body's grey.",
                                         "7|More of it."};
  const struct {
    const char* what;
    std::string line;
    std::string above, below;
    bool heading;
  } cases[] = {
      {"yellow, blank around", "E|What is in this issue", "-", "-", true},
      {"a question", "E|Why ten?", "-", "-", true},
      {"the body's colour", "7|What is in this issue", "-", "-", false},
      {"a dark colour", "4|What is in this issue", "-", "-", false},
      {"text above", "E|What is in this issue", "7|text", "-", false},
      {"text below", "E|What is in this issue", "-", "7|text", false},
      {"a sentence", "E|See you in issue 6.", "-", "-", false},
      {"a signature", "E|\xC4\xC4 the editor", "-", "-", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = {"F|TITLE LINE"};
    lines.insert(lines.end(), body.begin(), body.end());
    lines.insert(lines.end(), {c.above, c.line, c.below});
    lines.insert(lines.end(), body.begin(), body.end());
    const std::vector<bool> found = FindSubHeadings(Cells(lines));
    ASSERT_EQ(found.size(), lines.size());
    for (std::size_t l = 0; l < lines.size(); ++l) EXPECT_EQ(found[l], l == 5 && c.heading) << c.what << ", line " << l;
  }
}

TEST(SubHeadings, TwoColoursOnALineOrTheTitleLineAreNone) {
  const std::vector<bool> found =
      FindSubHeadings(Cells({"E|TITLE", "-", "7|body body body body", "-", "E|Two ", "-", "7|body"}));
  EXPECT_EQ(found, std::vector<bool>({false, false, false, false, true, false, false}));
  std::vector<std::uint8_t> mixed = Cells({"7|body body body", "-", "E|Two colours", "-", "7|body body"});
  mixed[2 * 160 + 1] = 0x0F;  // the 'T' in white
  EXPECT_EQ(FindSubHeadings(mixed), std::vector<bool>(5, false));
}

}  // namespace
}  // namespace klv5
