// SPDX-License-Identifier: GPL-2.0-or-later
// What the text site says of an issue beyond its cells: a text alternative for each of the
// nine pages (the manifest's label, and the title and author of the page's ANSI art), and
// an article's sub-headings where the manifest names them in place of the rule that finds
// them. Kept in the content file's unread menu slots after the names (issue_names.h), as a
// block of its own, so that an issue built without it, and tools that know only the names,
// read the file as before.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace klv5 {

// A page's text alternative; each part may be empty.
struct PageNote {
  std::string label, title, author;
  bool empty() const { return label.empty() && title.empty() && author.empty(); }
  bool operator==(const PageNote&) const = default;
};

struct IssueNotes {
  std::array<PageNote, 9> pages;  // page 1 first
  // For each article (article 0 first; the list may be shorter than the articles), the rows
  // of its record that are sub-headings, counted from 1, or nothing where the rule decides.
  std::vector<std::optional<std::vector<int>>> headings;
  bool empty() const;
  bool operator==(const IssueNotes&) const = default;
};

// Writes the notes after the names the content file keeps (StoreIssueNames first); false,
// and the file as it was, when there are no names to follow or the notes do not fit. Empty
// notes are not written.
bool StoreIssueNotes(std::vector<std::uint8_t>& content, const IssueNotes& notes);

// The notes a content file keeps, when it holds a whole, well-formed set after its names.
std::optional<IssueNotes> ReadIssueNotes(const std::vector<std::uint8_t>& content);

}  // namespace klv5
