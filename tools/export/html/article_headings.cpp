// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/export/html/article_headings.h"

#include <array>
#include <optional>

#include "platform/render/cp437.h"
#include "tools/export/html/search_words.h"

namespace klv5 {
namespace {

constexpr std::size_t kLineBytes = 160;

bool Shows(std::uint8_t code) { return code != ' ' && code != 0 && code != 0xFF; }

// The one foreground colour of a line's characters; none for a blank line, -1 for several.
std::optional<int> LineColour(const std::uint8_t* line) {
  std::optional<int> colour;
  for (std::size_t c = 0; c < 80; ++c) {
    if (!Shows(line[c * 2])) continue;
    const int fg = line[c * 2 + 1] & 0x0F;
    if (colour && *colour != fg) return -1;
    colour = fg;
  }
  return colour;
}

// Whether a line's words read as a heading, not a sentence or a signature: it begins with a
// letter or a digit and does not end with a full stop.
bool ReadsAsHeading(const std::uint8_t* line) {
  int first = -1, last = -1;
  for (int c = 0; c < 80; ++c) {
    if (!Shows(line[c * 2])) continue;
    if (first < 0) first = c;
    last = c;
  }
  return first >= 0 && IsSearchWordCharacter(Cp437ToUnicode(line[first * 2])) && line[last * 2] != '.';
}

}  // namespace

std::vector<bool> FindSubHeadings(std::span<const std::uint8_t> cells) {
  const std::size_t lines = cells.size() / kLineBytes;
  // The body's colour: the foreground of most characters.
  std::array<std::size_t, 16> count{};
  for (std::size_t l = 0; l < lines; ++l) {
    const std::uint8_t* line = &cells[l * kLineBytes];
    for (std::size_t c = 0; c < 80; ++c)
      if (Shows(line[c * 2])) ++count[line[c * 2 + 1] & 0x0F];
  }
  int body = 0;
  for (int fg = 1; fg < 16; ++fg)
    if (count[std::size_t(fg)] > count[std::size_t(body)]) body = fg;
  // Each line's colour beside those of the lines around it, three at a time: a long article
  // holds a bit a line here.
  std::vector<bool> headings(lines, false);
  if (lines < 3) return headings;
  std::optional<int> before = LineColour(&cells[0]), colour = LineColour(&cells[kLineBytes]);
  for (std::size_t l = 1; l + 1 < lines; ++l) {
    const std::optional<int> after = LineColour(&cells[(l + 1) * kLineBytes]);
    headings[l] =
        colour && *colour >= 8 && *colour != body && !before && !after && ReadsAsHeading(&cells[l * kLineBytes]);
    before = colour;
    colour = after;
  }
  return headings;
}

}  // namespace klv5
