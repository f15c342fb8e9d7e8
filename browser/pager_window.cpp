// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/pager_window.h"

#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "content/scratch_buffer.h"
#include "platform/dos/pc.h"

namespace klv5 {

ArticleSpan EntryArticle(std::uint16_t menu, std::uint8_t selectedRow) {
  const ContentHeader& header = TheContentHeader();
  const int index = selectedRow - header.Entry(menu, 0).Row();
  const MenuEntry e = header.Entry(menu, index);
  const int k = e.ArticleTarget();
  ArticleSpan span;
  if (k < 0 || k >= kMaxArticles) return span;  // the start-up check refuses such entries
  span.start = TheArticleIndex()[std::size_t(k)];
  span.end = TheArticleIndex()[std::size_t(k) + 1];
  span.total = std::int32_t((span.end - span.start) / 160) - 1;
  return span;
}

void ReadArticleBlock(std::int64_t offset) {
  if (offset < 0) {
    std::memset(ScratchBuffer(), 0, kBlockBytes);
    return;
  }
  // At the end of the file the block is short and the rest of the buffer keeps what it held;
  // lines past the article are blanked when they are shown. A read that fails blanks the
  // rest instead, so that no line shows what another block held.
  std::fseek(ContentStream(), long(offset), SEEK_SET);
  const std::size_t got = std::fread(ScratchBuffer(), 1, kBlockBytes, ContentStream());
  if (got < kBlockBytes && std::ferror(ContentStream())) {
    std::clearerr(ContentStream());
    std::memset(ScratchBuffer() + got, 0, kBlockBytes - got);
  }
}

void CopyArticleLine(std::int32_t line, std::int32_t blockFirstLine, std::int32_t total, int row, int bytes) {
  std::uint8_t* dst = TextMemory() + (row - 1) * 160;
  const int inBlock = line - blockFirstLine;
  if (line < 0 || line >= total || inBlock < 0 || inBlock >= kBlockLines) {
    for (int i = 0; i < bytes; i += 2) {
      dst[i] = 0x20;
      dst[i + 1] = 0x00;
    }
    return;
  }
  std::memcpy(dst, ScratchBuffer() + std::size_t(inBlock) * 160, std::size_t(bytes));
}

}  // namespace klv5
