// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/issue_names.h"

#include <cstring>

#include "content/content_layout.h"

namespace klv5 {
namespace {

// The set begins with this mark, then its length (2 bytes, low first), then the counts of
// menus, articles and pages (a byte each), then every name with a closing 0 byte: menus,
// articles, pages, music.
constexpr char kMark[8] = {'K', 'L', 'V', 'N', 'A', 'M', 'E', 'S'};
// 13 bytes: the mark at 0 to 7, the length at 8 and 9, the counts at 10 to 12. The first name
// starts at 13.
constexpr std::size_t kSetLeadBytes = sizeof kMark + 2 + 3;

}  // namespace

// For each menu whose last entry is 0 to 14, the entries after it.
std::vector<std::pair<std::size_t, std::size_t>> UnreadMenuSlots(const std::vector<std::uint8_t>& content) {
  // Storing and reading both walk these runs in this order, so a block may run on from one menu's
  // slots into the next. Changing a menu's last entry moves the runs and loses what is stored in
  // them.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  if (content.size() < kContentHeaderBytes) return runs;
  for (int m = 0; m < kMenuCount; ++m) {
    // Read as signed: a byte of FFh is -1, and such a menu offers no room.
    const int last = std::int8_t(content[kMenuLastEntryOffset + std::size_t(m)]);
    if (last < 0 || last >= kEntriesPerMenu - 1) continue;
    const std::size_t menuAt = kMenuTableOffset + std::size_t(m) * kMenuBytes;
    // With last entry 3 the run starts at entry 4 and goes to the end of this menu.
    const std::size_t from = menuAt + std::size_t(last + 1) * kMenuEntryBytes;
    runs.push_back({from, menuAt + kMenuBytes - from});
  }
  return runs;
}

// The ban on a leading '.' also rules out "." and "..", and without '/' a name cannot lead into
// another folder.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.' || name[0] == '-') return false;
  for (char c : name) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

// Builds the whole block apart from the content and copies it only after every check has passed,
// which is why a failure changes nothing.
bool StoreIssueNames(std::vector<std::uint8_t>& content, const IssueNames& names) {
  // Each count is stored in one byte.
  if (names.menus.size() > 255 || names.articles.size() > 255 || names.pages.size() > 255) return false;
  std::vector<std::uint8_t> block(kMark, kMark + sizeof kMark);
  block.resize(kSetLeadBytes);
  block[10] = std::uint8_t(names.menus.size());
  block[11] = std::uint8_t(names.articles.size());
  block[12] = std::uint8_t(names.pages.size());
  auto add = [&](const std::string& name) {
    // A 0 byte inside a name would end it early on reading and shift all names after it.
    if (name.find('\0') != std::string::npos) return false;
    block.insert(block.end(), name.begin(), name.end());
    block.push_back(0);
    return true;
  };
  for (const auto* list : {&names.menus, &names.articles, &names.pages})
    for (const std::string& n : *list)
      if (!add(n)) return false;
  if (!add(names.music) || block.size() > 0xFFFF) return false;
  // The length covers the mark and lead too, and is known only now. 300 is stored as 2Ch, 01h.
  block[8] = std::uint8_t(block.size());
  block[9] = std::uint8_t(block.size() >> 8);
  const auto runs = UnreadMenuSlots(content);
  std::size_t room = 0;
  for (const auto& run : runs) room += run.second;
  if (block.size() > room) return false;
  std::size_t done = 0;
  for (const auto& [at, length] : runs) {
    // A block of 100 bytes over runs of 60 and 80 puts 60 in the first and 40 in the second.
    const std::size_t n = std::min(length, block.size() - done);
    std::memcpy(&content[at], &block[done], n);
    done += n;
    if (done == block.size()) break;
  }
  return true;
}

// Joins the runs into one stream and parses it in the order StoreIssueNames wrote. Any mismatch
// gives nothing, never a partial set.
std::optional<IssueNames> ReadIssueNames(const std::vector<std::uint8_t>& content) {
  std::vector<std::uint8_t> stream;
  for (const auto& [at, length] : UnreadMenuSlots(content))
    stream.insert(stream.end(), &content[at], &content[at] + length);
  if (stream.size() < kSetLeadBytes || std::memcmp(stream.data(), kMark, sizeof kMark) != 0) return std::nullopt;
  const std::size_t size = std::size_t(stream[8]) | std::size_t(stream[9]) << 8;
  // The length must cover at least the lead and stay within the slots; the searches below are
  // bounded by it.
  if (size < kSetLeadBytes || size > stream.size()) return std::nullopt;
  IssueNames names;
  std::size_t at = kSetLeadBytes;
  // Takes the text up to the next 0 byte and steps past it. Fails when none is left within the
  // set; an empty name is valid.
  auto take = [&](std::string& out) {
    const void* nul = at < size ? std::memchr(&stream[at], 0, size - at) : nullptr;
    if (!nul) return false;
    const std::size_t end = std::size_t(static_cast<const std::uint8_t*>(nul) - stream.data());
    out.assign(reinterpret_cast<const char*>(&stream[at]), end - at);
    at = end + 1;
    return true;
  };
  names.menus.resize(stream[10]);
  names.articles.resize(stream[11]);
  names.pages.resize(stream[12]);
  for (auto* list : {&names.menus, &names.articles, &names.pages})
    for (std::string& n : *list)
      if (!take(n)) return std::nullopt;
  // The music name must end exactly at the stored length.
  if (!take(names.music) || at != size) return std::nullopt;
  return names;
}

// Counts the lead and closing 0 bytes as well, so it is the offset in the joined slots at which
// another block can start.
std::size_t StoredNamesBytes(const std::vector<std::uint8_t>& content) {
  // Only a set that parses whole has a length to go by.
  if (!ReadIssueNames(content)) return 0;
  std::vector<std::uint8_t> lead;
  for (const auto& [at, length] : UnreadMenuSlots(content)) {
    // The 13 lead bytes may themselves be split over several short runs, so they are gathered
    // before the length is read.
    lead.insert(lead.end(), &content[at], &content[at] + std::min(length, kSetLeadBytes - lead.size()));
    if (lead.size() == kSetLeadBytes) break;
  }
  return std::size_t(lead[8]) | std::size_t(lead[9]) << 8;
}

}  // namespace klv5
