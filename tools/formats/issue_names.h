// SPDX-License-Identifier: GPL-2.0-or-later
// The names a manifest gave an issue's menus, articles, pages and music, kept in the content
// file's menu slots that the reader never reads (the entries after each menu's last one), so
// that an export can name its files and its manifest after them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace klv5 {

struct IssueNames {
  std::vector<std::string> menus;     // menu 0 first
  std::vector<std::string> articles;  // article 0 first
  std::vector<std::string> pages;     // the nine pages' source file names, without folder and extension
  std::string music;                  // the music source's file name, the same way
};

// Whether a name can stand as a file name as it is: letters, digits, '-', '_' and '.', not
// starting with '.' or '-', at most 64 characters.
bool IsPlainFileName(const std::string& name);

// Writes the names into the unread slots of the content file's menu table; false (and the
// file left as it was) when they do not fit or a name holds a 0 byte.
bool StoreIssueNames(std::vector<std::uint8_t>& content, const IssueNames& names);

// The names stored in a content file, when it holds a whole, well-formed set.
std::optional<IssueNames> ReadIssueNames(const std::vector<std::uint8_t>& content);

// The unread menu slots of a content file as (offset, length) runs in file order: where the
// names, and after them other blocks of the toolkit's own, are kept.
std::vector<std::pair<std::size_t, std::size_t>> UnreadMenuSlots(const std::vector<std::uint8_t>& content);

// The bytes the stored names take from the start of the unread slots; 0 when there are none.
std::size_t StoredNamesBytes(const std::vector<std::uint8_t>& content);

}  // namespace klv5
