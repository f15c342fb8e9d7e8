// SPDX-License-Identifier: GPL-2.0-or-later
// The content file as the reader holds it for the whole run: the open stream, the header
// with the menus, and the article index; and the checks that the reader makes of it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/content_layout.h"

namespace klv5 {

// One 144-byte menu entry as it stands in the menu table.
class MenuEntry {
 public:
  explicit MenuEntry(const std::uint8_t* bytes) : b_(bytes) {}
  std::uint8_t Kind() const { return b_[entry::kKind]; }
  std::int8_t ArticleTarget() const { return std::int8_t(b_[entry::kTarget]); }  // kinds 0 and 2
  std::uint8_t MenuTarget() const { return b_[entry::kTarget]; }                 // kind 1
  // The text fields up to their 0 byte, or to the field's end when it lacks one.
  std::string_view InfoLine1() const { return Field(entry::kInfoLine1, entry::kInfoLineBytes); }
  std::string_view InfoLine2() const { return Field(entry::kInfoLine2, entry::kInfoLineBytes); }
  std::string_view LabelSelected() const { return Field(entry::kLabelSelected, entry::kLabelBytes); }
  std::string_view LabelNormal() const { return Field(entry::kLabelNormal, entry::kLabelBytes); }
  std::uint8_t Column() const { return b_[entry::kColumn]; }
  std::uint8_t Row() const { return b_[entry::kRow]; }

 private:
  std::string_view Field(int offset, int size) const;
  const std::uint8_t* b_;
};

struct ContentHeader {
  std::array<std::int8_t, kMenuCount> MenuPage{};
  std::array<std::int8_t, kMenuCount> MenuLastEntry{};
  std::array<std::uint8_t, kMenuTableBytes> MenuTable{};

  MenuEntry Entry(int menu, int index) const {
    return MenuEntry(&MenuTable[std::size_t(menu) * kMenuBytes + std::size_t(index) * kMenuEntryBytes]);
  }
};

using ArticleIndex = std::array<std::uint32_t, kArticleSlots>;

// The run's content stream (klv5.tmp open for reading), header and article index: those of
// the installed ContentState.
std::FILE*& ContentStream();
ContentHeader& TheContentHeader();
ArticleIndex& TheArticleIndex();

// Reads the header blocks and the article index from the stream, as one item each: the
// 13-byte lead (skipped), MenuPage, MenuLastEntry, the menu table, then the index at 48985.
// Reads are not checked: a short file leaves the rest as it was.
void LoadContentHeader(std::FILE* stream, ContentHeader& header, ArticleIndex& index);

struct ContentFault {
  bool refused;      // the reader refuses the file for it; otherwise it only tolerates it
  std::string text;  // "menu M, entry E: what", entries counted from 1
  int menu = -1;     // the menu it stands in
  int entry = -1;    // the entry of that menu (from 0), or -1 for the menu as a whole
  std::string what;  // the text after its place
};

// Every rule of the layout that the file breaks, in order. The reader refuses a file that is
// too short, or whose menus reachable from menu 0 have a page, a last entry, a place or a
// target out of range, or open an article outside the file. It tolerates menus that nothing
// reaches, articles shorter than their pager's window and records that are not whole lines.
// Menus that nothing reaches are listed only when they hold something: an entry to choose, a
// label, an info line or a target, or a page that does not exist; the empty slots of an issue
// with fewer than six menus are not.
std::vector<ContentFault> FindContentFaults(const ContentHeader& header, const ArticleIndex& index,
                                            std::uint32_t fileSize);

// Whether menu slot `m` holds nothing: a last entry of 0 (no entry to choose) whose one record
// has no text and no target, at most a kind and a place, on no page or on one that exists. The
// slots an issue has no menu for are so: all zero, or as `klvpack build` leaves them.
bool MenuSlotIsBlank(const ContentHeader& header, int m);

// The first fault that makes the reader refuse the file, as a line for its message, or
// nothing when there is none.
std::optional<std::string> FindContentFault(const ContentHeader& header, const ArticleIndex& index,
                                            std::uint32_t fileSize);

}  // namespace klv5
