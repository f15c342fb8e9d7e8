// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/assemble/content_builder.h"

#include <algorithm>
#include <cstring>

namespace klv5 {
namespace {

// Lays out a content file front to back: a zero-filled block up to the first article record is
// filled in place at fixed offsets, and the rest is appended behind it. The zero fill matters,
// since it supplies the closing 0 of each text field and the blank parts of menus and pages. The
// order of the appended parts is the layout itself: the articles, whose starts are written back
// into the index as they go, then the closing blocks, each cut or padded to its fixed size.
void PutText(std::vector<std::uint8_t>& out, std::size_t at, const std::string& text, std::size_t field) {
  const std::size_t n = std::min(text.size(), field - 1);
  std::memcpy(&out[at], text.data(), n);
}

void PutBlock(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& block, std::size_t size) {
  const std::size_t n = std::min(block.size(), size);
  out.insert(out.end(), block.begin(), block.begin() + long(n));
  out.insert(out.end(), size - n, 0);
}

// Lowest byte first: 49185 (C021h) is stored as 21 C0 00 00.
void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> BuildContentFile(const ContentSource& source) {
  std::vector<std::uint8_t> out(kArticleRecordsOffset, 0);
  for (int m = 0; m < kMenuCount; ++m) {
    const MenuSource& menu = source.menus[std::size_t(m)];
    const int count = std::clamp(int(menu.entries.size()), 1, kEntriesPerMenu);
    out[kMenuPageOffset + std::size_t(m)] = std::uint8_t(menu.entries.empty() ? 1 : menu.page);
    out[kMenuLastEntryOffset + std::size_t(m)] = std::uint8_t(count - 1);
    // A menu without entries still has a count of 1, so the second test keeps the loop from
    // reading an entry that does not exist.
    for (int i = 0; i < count && i < int(menu.entries.size()); ++i) {
      const MenuEntrySource& e = menu.entries[std::size_t(i)];
      const std::size_t at = kMenuTableOffset + std::size_t(m) * kMenuBytes + std::size_t(i) * kMenuEntryBytes;
      out[at + entry::kKind] = e.kind;
      out[at + entry::kTarget] = e.target;
      PutText(out, at + entry::kInfoLine1, e.infoLine1, entry::kInfoLineBytes);
      PutText(out, at + entry::kInfoLine2, e.infoLine2, entry::kInfoLineBytes);
      PutText(out, at + entry::kLabelSelected, e.labelSelected, entry::kLabelBytes);
      PutText(out, at + entry::kLabelNormal, e.labelNormal, entry::kLabelBytes);
      out[at + entry::kColumn] = e.column;
      out[at + entry::kRow] = e.row;
    }
    if (menu.entries.empty()) {
      const std::size_t at = kMenuTableOffset + std::size_t(m) * kMenuBytes;
      out[at + entry::kKind] = kKindInert;
      out[at + entry::kColumn] = 1;
      out[at + entry::kRow] = 1;
    }
  }
  for (int p = 0; p < kPageCount; ++p) {
    const auto& page = source.pages[std::size_t(p)];
    // An empty page (no data to copy from) stays blank.
    if (!page.empty())
      std::memcpy(&out[PageOffset(p + 1)], page.data(), std::min<std::size_t>(page.size(), kPageBytes));
  }
  std::uint32_t offset = kArticleRecordsOffset;
  for (int k = 0; k < kArticleSlots; ++k) {
    // Slot k is the start of article k and the end of the one before. Articles of 160 and 320
    // bytes give 49185, 49345 and 49665, and 49665 again in the slots that follow.
    PutU32(out, kArticleIndexOffset + std::size_t(k) * 4, offset);
    if (k < int(source.articles.size()) && k < kMaxArticles) {
      const auto& article = source.articles[std::size_t(k)];
      out.insert(out.end(), article.begin(), article.end());
      offset += std::uint32_t(article.size());
    }
  }
  PutBlock(out, source.introPalette, kPaletteBytes);
  PutBlock(out, source.introPicture, kIntroPicturePixels);
  out.push_back(0);  // the unused byte before the font
  PutBlock(out, source.ansi2Font, kAnsi2FontBytes);
  out.insert(out.end(), 32, 0);  // unused
  PutBlock(out, source.logoPalette, kPaletteBytes);
  PutBlock(out, source.logoPicture, kIntroLogoPixels);
  return out;
}

}  // namespace klv5
