// SPDX-License-Identifier: GPL-2.0-or-later
// What the two article pagers share: the article of a menu entry, its 400-line blocks held
// in the scratch buffer, and the copying of its lines to the screen.
#pragma once

#include <cstdint>

namespace klv5 {

inline constexpr int kBlockLines = 400;
inline constexpr std::uint32_t kBlockBytes = 64000;

struct ArticleSpan {
  std::uint32_t start = 0, end = 0;
  // The lines the pagers show: one less than the record holds. 32 bits: a record may hold
  // more lines than a 16-bit count can.
  std::int32_t total = 0;
};

// The article that entry (selectedRow - Row of entry 0) of `menu` opens.
ArticleSpan EntryArticle(std::uint16_t menu, std::uint8_t selectedRow);

// Reads the 64000 bytes from `offset` of the content file into the scratch buffer; a block
// that would start before the file reads nothing and leaves zeros.
void ReadArticleBlock(std::int64_t offset);

// Copies `bytes` (at most 160) of article line `line` to the screen at row (from 1), column 1.
// The line is taken from the block that begins with line `blockFirstLine`; lines that the
// article does not show (before 0, from `total` on) and lines outside the block are blank.
void CopyArticleLine(std::int32_t line, std::int32_t blockFirstLine, std::int32_t total, int row, int bytes);

}  // namespace klv5
