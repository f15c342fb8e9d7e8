// SPDX-License-Identifier: GPL-2.0-or-later
// Where everything lies in the content file (klv5.tmp): the header with the menus, the nine
// screen pages, the article index and records, and the blocks at its end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace klv5 {

inline constexpr std::uint32_t kLeadBytes = 13;
inline constexpr std::uint32_t kMenuPageOffset = 13;
inline constexpr std::uint32_t kMenuLastEntryOffset = 19;
inline constexpr std::uint32_t kMenuTableOffset = 25;
inline constexpr int kMenuCount = 6;
inline constexpr int kEntriesPerMenu = 15;
inline constexpr std::uint32_t kMenuEntryBytes = 144;
inline constexpr std::uint32_t kMenuBytes = kEntriesPerMenu * kMenuEntryBytes;            // 2160
inline constexpr std::uint32_t kMenuTableBytes = kMenuCount * kMenuBytes;                 // 12960
inline constexpr std::uint32_t kContentHeaderBytes = kMenuTableOffset + kMenuTableBytes;  // 12985

inline constexpr std::uint32_t kPagesOffset = 12985;
inline constexpr int kPageCount = 9;
inline constexpr std::uint32_t kPageBytes = 4000;
inline constexpr std::uint32_t kArticleIndexOffset = 48985;
inline constexpr int kArticleSlots = 50;  // article k runs from slot k to slot k + 1
inline constexpr int kMaxArticles = kArticleSlots - 1;
inline constexpr std::uint32_t kArticleIndexBytes = kArticleSlots * 4;
inline constexpr std::uint32_t kArticleRecordsOffset = 49185;
inline constexpr std::uint32_t kArticleLineBytes = 160;

// Blocks counted back from the end of the file.
inline constexpr std::uint32_t kTailBytes = 79425;
inline constexpr std::uint32_t kIntroPictureFromEnd = 79425;  // palette (768), then 320 x 200 pixels
inline constexpr std::uint32_t kFontLeadByteFromEnd = 14657;  // one unused byte, then the font
inline constexpr std::uint32_t kAnsi2FontFromEnd = 14656;     // 256 glyphs x 16 bytes
inline constexpr std::uint32_t kAnsi2FontBytes = 4096;
inline constexpr std::uint32_t kIntroLogoFromEnd = 10528;  // palette (768), then 160 x 61 pixels
inline constexpr std::uint32_t kPaletteBytes = 768;
inline constexpr std::uint32_t kIntroPicturePixels = 64000;
inline constexpr std::uint32_t kIntroLogoPixels = 9760;

inline constexpr std::uint32_t kMinContentSize = kArticleRecordsOffset + kTailBytes;  // 128610
// The reader takes a content file's offsets as positive 32-bit numbers: below 2 GiB.
inline constexpr std::uint32_t kMaxContentSize = 0x7FFFFFFF;
// The most article bytes a content file holds besides its fixed parts.
inline constexpr std::uint64_t kMaxArticleBytes = kMaxContentSize - kMinContentSize;

// Offsets of the fields of a menu entry.
namespace entry {
inline constexpr int kKind = 0, kTarget = 1, kInfoLine1 = 2, kInfoLine2 = 32, kLabelSelected = 62, kLabelNormal = 102,
                     kColumn = 142, kRow = 143;
inline constexpr int kInfoLineBytes = 30, kLabelBytes = 40;
}  // namespace entry

// Entry kinds. An inert entry opens nothing: choosing it leaves the menu as it is.
inline constexpr std::uint8_t kKindFramedArticle = 0, kKindSubmenu = 1, kKindFullScreenArticle = 2, kKindInert = 3;

// The loading screen that an issue's executable carries at its end: 22 rows of 80 cells.
inline constexpr std::size_t kLoadingScreenBytes = 3520;

inline constexpr std::uint32_t PageOffset(int page) { return kPagesOffset + std::uint32_t(page - 1) * kPageBytes; }

}  // namespace klv5
