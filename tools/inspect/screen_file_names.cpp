// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/inspect/screen_file_names.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "tools/formats/issue_names.h"

namespace klv5 {

// Picks a file name for each page, then for each usable article slot, checked against the names
// already in use. The set of used names starts with the reserved and numbered names and grows with
// each choice, so a page wins over an article when both want one name. The menus are walked
// between the two loops because an article too short to show is named only if an entry opens it.
ScreenFileNames NameScreenFiles(const IssueFiles& issue, const std::set<std::string>& reserved,
                                const std::set<std::string>& derivedSuffixes) {
  const std::optional<IssueNames> names = ReadIssueNames(issue.content);
  // Every number's name is taken from the start, so that no kept name takes another screen's.
  std::set<std::string> used = reserved;
  for (int p = 1; p <= kPageCount; ++p) used.insert("page" + std::to_string(p));
  char numbered[16];
  for (int k = 0; k < kMaxArticles; ++k) {
    std::snprintf(numbered, sizeof numbered, "article%02d", k);
    used.insert(numbered);
  }
  // The screen's own number is freed first, so a manifest name equal to it is accepted: page 3 may
  // be kept as page3, while page 2 kept as page3 falls back to page2.
  auto nameOf = [&](const std::vector<std::string>* list, std::size_t i, const std::string& fallback) {
    used.erase(fallback);
    const std::string kept = list && i < list->size() ? (*list)[i] : "";
    // A name the export could make from another screen's never comes from the manifest.
    const bool derived = std::any_of(derivedSuffixes.begin(), derivedSuffixes.end(),
                                     [&](const std::string& suffix) { return kept.ends_with(suffix); });
    const std::string name = IsPlainFileName(kept) && !used.count(kept) && !derived ? kept : fallback;
    used.insert(name);
    return name;
  };
  ScreenFileNames out;
  for (int p = 1; p <= kPageCount; ++p)
    out.pages[std::size_t(p - 1)] =
        nameOf(names ? &names->pages : nullptr, std::size_t(p - 1), "page" + std::to_string(p));
  // The articles a menu entry opens, empty ones too: the reader opens them all the same.
  std::array<bool, kMaxArticles> opened{};
  for (int m = 0; m < kMenuCount; ++m) {
    // The record at index last is left out, and the clamp keeps the loop inside the menu's table.
    const int last = std::min<int>(issue.header.MenuLastEntry[std::size_t(m)], kEntriesPerMenu - 1);
    for (int i = 0; i < last; ++i) {
      const MenuEntry e = issue.header.Entry(m, i);
      if ((e.Kind() == kKindFramedArticle || e.Kind() == kKindFullScreenArticle) && e.ArticleTarget() >= 0 &&
          e.ArticleTarget() < kMaxArticles)
        opened[std::size_t(e.ArticleTarget())] = true;
    }
  }
  for (int k = 0; k < kMaxArticles; ++k) {
    const std::uint32_t start = issue.index[std::size_t(k)], end = issue.index[std::size_t(k) + 1];
    // Checked before the subtraction, which is unsigned and would wrap round to a huge length.
    if (end < start || end > issue.content.size()) continue;
    const bool shown = end - start >= 2 * 160;
    if (!shown && !opened[std::size_t(k)]) continue;
    // Of 480 bytes, three lines, the pagers show two; 320 bytes is the shortest record with a line
    // to show.
    out.articleLines[std::size_t(k)] = shown ? (end - start) / 160 - 1 : 0;
    std::snprintf(numbered, sizeof numbered, "article%02d", k);
    out.articles[std::size_t(k)] = nameOf(names ? &names->articles : nullptr, std::size_t(k), numbered);
  }
  return out;
}

}  // namespace klv5
