// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/menu_trail.h"

#include <utility>
#include <vector>

namespace klv5 {
namespace {

// Keeps the reader's position in one static Trail and hands its whole text to the writer after a
// change. Without a writer the trail functions return before they touch the state. The entries act
// as a stack: entering a menu pushes one, and leaving pops it and makes it the selection again.
struct Trail {
  MenuTrailWriter write;
  std::vector<int> entries;
  int selected = 0;
  int articleLine = 0;
};

Trail& TheTrail() {
  static Trail trail;
  return trail;
}

// Kept apart from the Trail, so that SetMenuTrailWriter, which replaces the Trail, leaves a start
// line already set alone.
int& StartLine() {
  static int line = 0;
  return line;
}

void Write() {
  const Trail& t = TheTrail();
  std::string line;
  for (std::size_t i = 0; i < t.entries.size(); ++i) line += (i ? " " : "") + std::to_string(t.entries[i]);
  line += "\n";
  // Also written for entry 0 when an article is open, so that the article line is always the
  // third.
  if (t.selected > 0 || t.articleLine > 0) line += "selected " + std::to_string(t.selected) + "\n";
  if (t.articleLine > 0) line += "article " + std::to_string(t.articleLine) + "\n";
  t.write(line);
}

}  // namespace

void SetMenuTrailWriter(MenuTrailWriter write) {
  TheTrail() = Trail{std::move(write), {}};
  if (TheTrail().write) Write();
}

void MenuTrailEnter(int entry) {
  if (!TheTrail().write) return;
  TheTrail().entries.push_back(entry);
  TheTrail().selected = 0;
  Write();
}

void MenuTrailLeave() {
  if (!TheTrail().write || TheTrail().entries.empty()) return;
  // The bar goes back to the entry that opened the menu left.
  TheTrail().selected = TheTrail().entries.back();
  TheTrail().entries.pop_back();
  Write();
}

void MenuTrailSelect(int entry) {
  if (!TheTrail().write || TheTrail().selected == entry) return;
  TheTrail().selected = entry;
  Write();
}

void MenuTrailArticle(int line) {
  // The pagers call this after every key or pass, so an unchanged line must not cause another
  // write.
  if (!TheTrail().write || TheTrail().articleLine == line) return;
  TheTrail().articleLine = line;
  Write();
}

void SetArticleStartLine(int line) { StartLine() = line; }

int TakeArticleStartLine() { return std::exchange(StartLine(), 0); }

}  // namespace klv5
