// SPDX-License-Identifier: GPL-2.0-or-later
// Writes a content file: menus, the nine pages, the articles and the blocks at the end, in
// the layout the reader reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "content/content_layout.h"

namespace klv5 {

struct MenuEntrySource {
  std::uint8_t kind = kKindFramedArticle;
  std::uint8_t target = 0;                 // article number (kinds 0, 2) or menu number (kind 1)
  std::string infoLine1, infoLine2;        // at most 29 characters each
  std::string labelSelected, labelNormal;  // at most 39 characters each
  std::uint8_t column = 1, row = 1;
};

struct MenuSource {
  std::int8_t page = 1;
  std::vector<MenuEntrySource> entries;  // up to 15; the last one is drawn, never selected
};

struct ContentSource {
  std::array<MenuSource, kMenuCount> menus;
  std::array<std::vector<std::uint8_t>, kPageCount> pages;  // 4000 bytes each (shorter: padded)
  std::vector<std::vector<std::uint8_t>> articles;          // whole 160-byte lines each
  std::vector<std::uint8_t> introPalette, introPicture;     // 768 and 64000 bytes
  std::vector<std::uint8_t> ansi2Font;                      // 4096 bytes
  std::vector<std::uint8_t> logoPalette, logoPicture;       // 768 and 9760 bytes
};

// The content file's bytes. Menus without entries get page 1 and one blank entry; articles
// follow each other from offset 49185, and the index slots after the last article point at
// its end. Text fields longer than their field are cut to leave the closing 0 byte.
std::vector<std::uint8_t> BuildContentFile(const ContentSource& source);

}  // namespace klv5
