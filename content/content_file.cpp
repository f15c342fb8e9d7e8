// SPDX-License-Identifier: GPL-2.0-or-later
#include "content/content_file.h"

#include <cstring>
#include <deque>

#include "content/content_state.h"
#include "services/installed_state.h"

namespace klv5 {

// Loads the content file's tables and checks them before menus and pagers rely on them.
// LoadContentHeader fills the header and the article index; FindContentFaults then follows the
// submenus from menu 0 and lists what is wrong, and FindContentFault picks the first fault that
// refuses the file. The accessors return references into the current ContentState, so their
// callers share one stream and one set of tables. A text field is a view into the entry's own
// bytes, ended by the first 0 or by the field's size, and is valid only as long as those bytes
// are.
std::string_view MenuEntry::Field(int offset, int size) const {
  const auto* start = reinterpret_cast<const char*>(b_ + offset);
  const void* nul = std::memchr(start, 0, std::size_t(size));
  return std::string_view(start, nul ? std::size_t(static_cast<const char*>(nul) - start) : std::size_t(size));
}

std::FILE*& ContentStream() { return InstalledState<ContentState>::Current().ContentStream; }

ContentHeader& TheContentHeader() { return InstalledState<ContentState>::Current().ContentHeader; }

ArticleIndex& TheArticleIndex() { return InstalledState<ContentState>::Current().ArticleIndex; }

void LoadContentHeader(std::FILE* stream, ContentHeader& header, ArticleIndex& index) {
  // Read only to move the stream on: the three menu tables follow these bytes directly.
  std::uint8_t lead[kLeadBytes];
  std::fseek(stream, 0, SEEK_SET);
  // A header that cannot be read whole is all zeros, which the content check refuses: no
  // table is left half of what the file holds and half of what was there before.
  const bool whole = std::fread(lead, sizeof lead, 1, stream) == 1 &&
                     std::fread(header.MenuPage.data(), header.MenuPage.size(), 1, stream) == 1 &&
                     std::fread(header.MenuLastEntry.data(), header.MenuLastEntry.size(), 1, stream) == 1 &&
                     std::fread(header.MenuTable.data(), header.MenuTable.size(), 1, stream) == 1;
  if (!whole) {
    header.MenuPage.fill(0);
    header.MenuLastEntry.fill(0);
    header.MenuTable.fill(0);
  }
  std::uint8_t raw[kArticleIndexBytes];
  std::fseek(stream, long(kArticleIndexOffset), SEEK_SET);
  // The index is filled only once all its bytes are in; a failed read leaves it as the caller
  // passed it.
  if (std::fread(raw, sizeof raw, 1, stream) == 1) {
    for (int k = 0; k < kArticleSlots; ++k) {
      const std::uint8_t* p = raw + k * 4;
      // The lowest byte comes first: 10 27 00 00 in hexadecimal is 0x2710, or 10000. Widening
      // before the shift keeps a high top byte out of the sign bit of an int.
      index[std::size_t(k)] =
          std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    }
  }
}

namespace {

// The faults of one menu. `refused` says whether menu 0 leads to it; `next` gets the menus
// its entries open.
void MenuFaults(const ContentHeader& header, const ArticleIndex& index, std::uint32_t fileSize, int m, bool reached,
                std::vector<ContentFault>& faults, std::vector<int>& next) {
  const std::string menu = "menu " + std::to_string(m) + (reached ? "" : " (not reached from menu 0)");
  // A fault of the menu (entry -1) or of one of its entries, which a maker counts from 1.
  auto add = [&](bool refused, int entry, const std::string& what) {
    const std::string where = entry < 0 ? "" : ", entry " + std::to_string(entry + 1);
    // The text counts entries from 1 and the entry field from 0, so "entry 4" goes with entry 3.
    faults.push_back({refused, menu + where + ": " + what, m, entry, what});
  };
  const int page = header.MenuPage[std::size_t(m)];
  if (page < 1 || page > kPageCount) add(reached, -1, "page " + std::to_string(page) + " does not exist");
  const int last = header.MenuLastEntry[std::size_t(m)];
  // At least 1, because the last entry is only drawn and the menu takes entry last - 1 as the
  // lowest one the bar reaches. The return keeps the loop below from running over entries the menu
  // does not have.
  if (last < 1 || last > kEntriesPerMenu - 1) {
    add(reached, -1, "last entry " + std::to_string(last) + " is not 1 to " + std::to_string(kEntriesPerMenu - 1));
    return;
  }
  const int row0 = header.Entry(m, 0).Row();
  for (int i = 0; i <= last; ++i) {
    const MenuEntry e = header.Entry(m, i);
    if (e.Column() < 1 || e.Column() > 80)
      add(reached, i, "column " + std::to_string(e.Column()) + " is off the screen");
    if (e.Row() < 1 || e.Row() > 25) add(reached, i, "row " + std::to_string(e.Row()) + " is off the screen");
    // Menus and pagers find an entry as selected row minus row0: with row0 at 8, entry 3 must
    // stand on row 11.
    if (e.Row() != row0 + i) {
      // The bar never reaches the last entry, which is only drawn: elsewhere it does no harm.
      add(reached && i != last, i,
          "row " + std::to_string(e.Row()) + " should be " + std::to_string(row0 + i) +
              " (entries stand on consecutive rows)");
    }
    if (i == last) break;  // drawn, never selected: its target is never opened
    if (e.Kind() == kKindSubmenu) {
      const int target = e.MenuTarget();
      // Checked before the push, since the caller uses the number as an index into seen.
      if (target >= kMenuCount) {
        add(reached, i, "menu " + std::to_string(target) + " does not exist");
      } else {
        next.push_back(target);
      }
    } else if (e.Kind() == kKindFramedArticle || e.Kind() == kKindFullScreenArticle) {
      const int k = e.ArticleTarget();
      // The article's end is the start of the next slot, so k + 1 must be a valid index too.
      if (k < 0 || k >= kMaxArticles) {
        add(reached, i, "article " + std::to_string(k) + " does not exist");
        continue;
      }
      const std::uint32_t start = index[std::size_t(k)], end = index[std::size_t(k) + 1];
      // Must come before the subtraction below, which is unsigned and would wrap to a huge length.
      if (start > end) {
        add(reached, i,
            "article " + std::to_string(k) + " ends (" + std::to_string(end) + ") before it starts (" +
                std::to_string(start) + ")");
      } else if (end > fileSize) {
        add(reached, i,
            "article " + std::to_string(k) + " runs past the end of the file (byte " + std::to_string(end) + " of " +
                std::to_string(fileSize) + ")");
      } else {
        const std::uint32_t lines = (end - start) / kArticleLineBytes;
        const bool framed = e.Kind() == kKindFramedArticle;
        const std::uint32_t minimum = framed ? 17 : 26;
        if ((end - start) % kArticleLineBytes != 0)
          add(false, i, "article " + std::to_string(k) + " is not a whole number of lines");
        // Reported but not refused: the pagers keep the first line of a short record at the top
        // and blank the rows past its end.
        if (lines < minimum)
          add(false, i,
              "article " + std::to_string(k) + " has " + std::to_string(lines) + " lines; the " +
                  (framed ? "framed" : "full-screen") + " pager's window needs " + std::to_string(minimum));
      }
    }
  }
}

}  // namespace

// Tells an unused slot from a damaged menu. Page 0 passes here, though MenuFaults reports it, and
// the bytes at kKind, kColumn and kRow from the slot's start may hold anything; one other byte
// that is not 0 makes the slot count as used.
bool MenuSlotIsBlank(const ContentHeader& header, int m) {
  if (header.MenuLastEntry[std::size_t(m)] != 0) return false;
  const int page = header.MenuPage[std::size_t(m)];
  if (page < 0 || page > kPageCount) return false;
  const std::uint8_t* b = &header.MenuTable[std::size_t(m) * kMenuBytes];
  for (std::uint32_t i = 0; i < kMenuBytes; ++i) {
    if (i == entry::kKind || i == entry::kColumn || i == entry::kRow) continue;
    if (b[i] != 0) return false;
  }
  return true;
}

std::vector<ContentFault> FindContentFaults(const ContentHeader& header, const ArticleIndex& index,
                                            std::uint32_t fileSize) {
  std::vector<ContentFault> faults;
  if (fileSize < kMinContentSize) {
    const std::string text = "the file is " + std::to_string(fileSize) + " bytes; a content file has at least " +
                             std::to_string(kMinContentSize);
    // Menu -1 and entry -1 mean the file as a whole. Nothing else is checked in a file this short.
    faults.push_back({true, text, -1, -1, text});
    return faults;
  }
  // The menus that menu 0 leads to, in the order they are first reached; then the others.
  std::array<bool, kMenuCount> seen{};
  std::deque<int> queue{0};
  seen[0] = true;
  while (!queue.empty()) {
    const int m = queue.front();
    queue.pop_front();
    std::vector<int> next;
    MenuFaults(header, index, fileSize, m, true, faults, next);
    for (int t : next) {
      // Marked when queued, not when checked, so a menu that several entries open is checked once
      // and menus that lead back to each other still end the loop: if menu 3 opens menu 0, nothing
      // is added.
      if (!seen[std::size_t(t)]) {
        seen[std::size_t(t)] = true;
        queue.push_back(t);
      }
    }
  }
  for (int m = 0; m < kMenuCount; ++m) {
    // Targets found here need no following, since this loop comes to every unreached menu itself.
    std::vector<int> ignored;
    if (!seen[std::size_t(m)] && !MenuSlotIsBlank(header, m))
      MenuFaults(header, index, fileSize, m, false, faults, ignored);
  }
  return faults;
}

std::optional<std::string> FindContentFault(const ContentHeader& header, const ArticleIndex& index,
                                            std::uint32_t fileSize) {
  // Faults that do not refuse the file are passed over, so an empty result does not mean that the
  // list was empty.
  for (const ContentFault& f : FindContentFaults(header, index, fileSize)) {
    if (f.refused) return f.text;
  }
  return std::nullopt;
}

}  // namespace klv5
