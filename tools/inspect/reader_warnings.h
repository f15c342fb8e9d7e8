// SPDX-License-Identifier: GPL-2.0-or-later
// What the reader would show otherwise than its maker meant, found in a built content file:
// text that runs past column 80, colour codes the reader reads another way, entries that
// cannot be seen, a label whose selected form says something else, articles that no menu
// opens, menus that nothing reaches, and pager bar glyphs left as letters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/inspect/issue_files.h"

namespace klv5 {

// Where a finding stands: a field of a menu entry, a menu, an article, the font, the music,
// or the issue as a whole.
struct IssuePlace {
  enum class Kind { Issue, Menu, Entry, Article, Font, Music };
  Kind kind = Kind::Issue;
  int menu = -1;      // Menu, Entry
  int entry = -1;     // Entry: its record in the menu, from 0 (the last one is the menu's last line)
  std::string field;  // Entry: "label", "selected", "info" or "" for the entry as a whole
  int article = -1;   // Article

  static IssuePlace OfMenu(int m) { return {Kind::Menu, m, -1, "", -1}; }
  static IssuePlace OfEntry(int m, int e, std::string field) { return {Kind::Entry, m, e, std::move(field), -1}; }
  static IssuePlace OfArticle(int k) { return {Kind::Article, -1, -1, "", k}; }
  static IssuePlace Of(Kind kind) { return {kind, -1, -1, "", -1}; }
};

struct ReaderWarning {
  IssuePlace place;
  std::string what;
};

// The colour codes of a text as the reader reads them, for each one it reads otherwise than
// a maker writes them ("|" and two digits, 00 to 15 the text colour, 16 to 23 the
// background): a sentence naming the code and what the reader will do.
std::vector<std::string> ColourCodeFaults(std::string_view coded);

// The number of cells a coded text takes on screen, as the reader prints it.
std::size_t PrintedWidth(std::string_view coded);

// Whether the check finds letters at the pager bar's codes of `font` (256 glyphs of 16 rows).
bool FontHoldsBarLetters(const std::array<std::uint8_t, 4096>& font);

// Every warning, menus first (in the order of the table), then articles, then the font.
std::vector<ReaderWarning> FindReaderWarnings(const IssueFiles& issue);

}  // namespace klv5
