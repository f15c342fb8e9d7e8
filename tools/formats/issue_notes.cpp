// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/issue_notes.h"

#include <cstring>

#include "tools/formats/issue_names.h"

namespace klv5 {
namespace {

// The block: this mark, its whole length (2 bytes, low first), the nine pages' label, title
// and author with a closing 0 byte each, the number of articles (a byte), and for each
// article either kByRule or the number of its heading rows (0 to 254), then each row in 4
// bytes, low first.
constexpr char kMark[8] = {'K', 'L', 'V', 'N', 'O', 'T', 'E', 'S'};
// The mark and the length; the first label starts at 10.
constexpr std::size_t kLeadBytes = sizeof kMark + 2;
// Takes the value 255 out of the row counts, hence the limit of 254 below.
constexpr std::uint8_t kByRule = 0xFF;
constexpr std::size_t kMostHeadings = 254;

// The unread slots after the names, as one stream of (offset in the file) places.
std::vector<std::size_t> PlacesAfterNames(const std::vector<std::uint8_t>& content) {
  // One file offset for each byte, so the callers can index the slots as if they were contiguous.
  std::vector<std::size_t> places;
  // Names of 50 bytes over runs of 40 and 30 use up the first run and 10 bytes of the second,
  // leaving 20 places.
  std::size_t skip = StoredNamesBytes(content);
  for (const auto& [at, length] : UnreadMenuSlots(content)) {
    for (std::size_t i = 0; i < length; ++i) {
      if (skip > 0) --skip;
      else places.push_back(at + i);
    }
  }
  return places;
}

}  // namespace

bool IssueNotes::empty() const {
  for (const PageNote& p : pages)
    if (!p.empty()) return false;
  // An article with a list of no rows still counts as a note: it says there are no sub-headings,
  // where an absent list leaves that to the rule.
  for (const auto& h : headings)
    if (h) return false;
  return true;
}

// Like the names, the block is completed and checked before the content is touched. The names must
// be stored first: their length fixes where the notes begin, and storing longer names later would
// overwrite them.
bool StoreIssueNotes(std::vector<std::uint8_t>& content, const IssueNotes& notes) {
  if (notes.empty() || StoredNamesBytes(content) == 0 || notes.headings.size() > 255) return false;
  std::vector<std::uint8_t> block(kMark, kMark + sizeof kMark);
  block.resize(kLeadBytes);
  for (const PageNote& p : notes.pages) {
    for (const std::string* text : {&p.label, &p.title, &p.author}) {
      // The 0 byte ends a text, so it cannot be part of one.
      if (text->find('\0') != std::string::npos) return false;
      block.insert(block.end(), text->begin(), text->end());
      block.push_back(0);
    }
  }
  block.push_back(std::uint8_t(notes.headings.size()));
  for (const auto& rows : notes.headings) {
    if (!rows) {
      block.push_back(kByRule);
      continue;
    }
    if (rows->size() > kMostHeadings) return false;
    block.push_back(std::uint8_t(rows->size()));
    for (int row : *rows) {
      // Rows count from 1; ReadIssueNotes would reject the whole block for a 0.
      if (row < 1) return false;
      // Row 300 becomes 2Ch, 01h, 00h, 00h.
      for (int b = 0; b < 4; ++b) block.push_back(std::uint8_t(std::uint32_t(row) >> (8 * b)));
    }
  }
  if (block.size() > 0xFFFF) return false;
  // Filled in last, when the whole length is known.
  block[8] = std::uint8_t(block.size());
  block[9] = std::uint8_t(block.size() >> 8);
  const std::vector<std::size_t> places = PlacesAfterNames(content);
  if (block.size() > places.size()) return false;
  for (std::size_t i = 0; i < block.size(); ++i) content[places[i]] = block[i];
  return true;
}

// Reads the lead for the mark and length, then copies that many bytes into one piece and parses
// them in the order written. A block that is cut short or has bytes left over gives nothing.
std::optional<IssueNotes> ReadIssueNotes(const std::vector<std::uint8_t>& content) {
  const std::vector<std::size_t> places = PlacesAfterNames(content);
  // Without names the places would start at the first slot, where no notes are ever written.
  if (places.size() < kLeadBytes || StoredNamesBytes(content) == 0) return std::nullopt;
  std::vector<std::uint8_t> lead(kLeadBytes);
  for (std::size_t i = 0; i < kLeadBytes; ++i) lead[i] = content[places[i]];
  if (std::memcmp(lead.data(), kMark, sizeof kMark) != 0) return std::nullopt;
  const std::size_t size = std::size_t(lead[8]) | std::size_t(lead[9]) << 8;
  if (size < kLeadBytes || size > places.size()) return std::nullopt;
  std::vector<std::uint8_t> block(size);
  for (std::size_t i = 0; i < size; ++i) block[i] = content[places[i]];

  IssueNotes notes;
  std::size_t at = kLeadBytes;
  auto text = [&](std::string& out) {
    const void* nul = at < size ? std::memchr(&block[at], 0, size - at) : nullptr;
    if (!nul) return false;
    const std::size_t end = std::size_t(static_cast<const std::uint8_t*>(nul) - block.data());
    out.assign(reinterpret_cast<const char*>(&block[at]), end - at);
    at = end + 1;
    return true;
  };
  for (PageNote& p : notes.pages)
    if (!text(p.label) || !text(p.title) || !text(p.author)) return std::nullopt;
  if (at >= size) return std::nullopt;
  // Every article starts without a list, which is what kByRule stands for, so that case only has
  // to move on.
  notes.headings.resize(block[at++]);
  for (auto& rows : notes.headings) {
    if (at >= size) return std::nullopt;
    const std::uint8_t count = block[at++];
    if (count == kByRule) continue;
    // Checked once for all the rows of the article, so the four-byte reads below stay inside the
    // block.
    if (size - at < std::size_t(count) * 4) return std::nullopt;
    // Creates the list even when the count is 0, to keep "no sub-headings" apart from "by rule".
    rows.emplace();
    for (std::uint8_t i = 0; i < count; ++i, at += 4) {
      const std::uint32_t row = std::uint32_t(block[at]) | std::uint32_t(block[at + 1]) << 8 |
                                std::uint32_t(block[at + 2]) << 16 | std::uint32_t(block[at + 3]) << 24;
      // Anything above 7FFFFFFFh would not fit the int it is stored in.
      if (row < 1 || row > 0x7FFFFFFF) return std::nullopt;
      rows->push_back(int(row));
    }
  }
  if (at != size) return std::nullopt;
  return notes;
}

}  // namespace klv5
