// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/full_screen_pager.h"

#include <algorithm>
#include <string>

#include "browser/article_saving.h"
#include "browser/browser_state.h"
#include "browser/menu_trail.h"
#include "browser/pager_window.h"
#include "content/content_layout.h"
#include "platform/dos/pc.h"
#include "platform/pc/keyboard.h"

namespace klv5 {
namespace {

// Shows an article 25 lines at a time and moves through it by keys until Esc. A key changes only
// p.top; KeepWindow then brings it back into the article and reads another block if needed, and
// CopyWindow draws from the scratch buffer, so the two must run in that order. Neighbouring blocks
// share 25 lines, so a window that crosses the end of one lies whole in the next.
constexpr int kWindowHeight = 25;
constexpr int kBlockStep = kBlockLines - kWindowHeight;  // 375 lines from one block to the next

struct Pager {
  ArticleSpan article;
  // Counted from 0, while the menu trail and the start line count from 1.
  std::int32_t top = 0;
  std::int32_t blk = 1;
};

void ReadBlock(const Pager& p) {
  ReadArticleBlock(std::int64_t(p.article.start) + std::int64_t(p.blk - 1) * kBlockStep * kArticleLineBytes);
}

void CopyWindow(const Pager& p) {
  const std::int32_t blockFirst = (p.blk - 1) * kBlockStep;
  for (int i = 0; i < kWindowHeight; ++i) CopyArticleLine(p.top + i, blockFirst, p.article.total, 1 + i, 160);
}

// The top line kept in the article, and the block that holds the window read.
void KeepWindow(Pager& p) {
  // A record too short for the screen keeps its first line at the top.
  p.top = std::clamp<std::int32_t>(p.top, 0, std::max<std::int32_t>(0, p.article.total - kWindowHeight));
  const std::int32_t last = p.top + kWindowHeight;
  for (int reads = 0; reads < 64; ++reads) {
    if (p.blk * kBlockLines - (p.blk - 1) * kWindowHeight < last) {
      p.blk = ((p.blk - 1) * kWindowHeight + last) / kBlockLines + 1;
    } else if ((p.blk - 1) * kBlockStep > p.top) {
      p.blk = ((p.blk - 1) * kWindowHeight + last) / kBlockLines;
    } else {
      break;
    }
    ReadBlock(p);
  }
}

}  // namespace

void FullScreenPager(std::uint16_t menu, std::uint8_t selectedRow) {
  Pager p{EntryArticle(menu, selectedRow)};
  ReadBlock(p);
  if (const std::int32_t line = TakeArticleStartLine(); line > 1) {
    p.top = line - 1;
    KeepWindow(p);
    MoveCursor(1, 3);  // where a move there leaves the hidden cursor
  }
  CopyWindow(p);
  MenuTrailArticle(p.top + 1);
  if (Browser().DebugMode) {
    MoveCursor(1, 1);
    ConsoleStreamWrite("(DEBUG MODE) total lines: " + std::to_string(p.article.total) + " starting byte: " +
                       std::to_string(p.article.start) + " ending byte: " + std::to_string(p.article.end));
  }
  std::uint8_t c = 0;
  do {
    c = ReadKey();
    const std::uint8_t s = c == 0 ? ReadKey() : 0;
    switch (s) {
      case scan::kUp: p.top = p.top - 1; break;
      case scan::kDown: p.top = p.top + 1; break;
      case scan::kHome: p.top = 0; break;
      // This is past the last window; KeepWindow brings it back to total - 25.
      case scan::kEnd: p.top = p.article.total; break;
      // One line less than the window, so that one line stays in view.
      case scan::kPgUp: p.top = p.top - 24; break;
      case scan::kPgDn: p.top = p.top + 24; break;
      default: break;
    }
    KeepWindow(p);
    MenuTrailArticle(p.top + 1);
    const std::int32_t last = p.top + kWindowHeight;
    MoveCursor(1, 3);
    if (Browser().DebugMode)
      ConsoleStreamWrite("lastline : " + std::to_string(last) + "greater than" +
                         std::to_string((p.blk - 1) * kBlockStep));
    CopyWindow(p);
    if (Browser().DebugMode) {
      MoveCursor(1, 2);
      ConsoleStreamWrite("current block : " + std::to_string(p.blk) + " current line : " + std::to_string(p.top) +
                         " screen lines : " + std::to_string(kWindowHeight) +
                         " t1: " + std::to_string(std::int64_t(p.blk) * 64000) +
                         " t2: " + std::to_string(std::int64_t(p.blk) * 4000));
    }
    if (c == 's' || c == 'S') {
      SaveArticle(p.article.start, p.article.end);
      // CopyWindow takes its lines from the scratch buffer, which must hold this article's block
      // again after the save.
      ReadBlock(p);
    }
  } while (c != 27);
  MenuTrailArticle(0);
}

}  // namespace klv5
