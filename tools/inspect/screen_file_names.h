// SPDX-License-Identifier: GPL-2.0-or-later
// The names an export gives the files of an issue's pages and articles: the manifest's names
// where the content file keeps them, else page1 ... page9 and article00 ... article24.
#pragma once

#include <array>
#include <cstddef>
#include <set>
#include <string>

#include "content/content_layout.h"
#include "tools/inspect/issue_files.h"

namespace klv5 {

struct ScreenFileNames {
  std::array<std::string, kPageCount> pages;             // page 1 first
  std::array<std::string, kMaxArticles> articles;        // empty: no article in that slot
  std::array<std::size_t, kMaxArticles> articleLines{};  // the lines the pagers show of each
};

// Names without extension. A kept name is taken when it is a plain file name that no other
// file of the export has, that is not in `reserved` (the export's own files) and that ends in
// none of `derivedSuffixes` (the endings of the names the export makes from a screen's name,
// as "-ansi2" for the Ansi/2 style's copy of "NAME"); else the number's name. An article slot
// whose record holds no line the pagers show (they never show its last one) gets a name, with
// 0 lines, only when a menu entry opens it.
ScreenFileNames NameScreenFiles(const IssueFiles& issue, const std::set<std::string>& reserved = {},
                                const std::set<std::string>& derivedSuffixes = {});

}  // namespace klv5
