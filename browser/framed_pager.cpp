// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/framed_pager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "browser/article_saving.h"
#include "browser/browser_state.h"
#include "browser/menu_trail.h"
#include "browser/pager_line_number.h"
#include "browser/pager_window.h"
#include "browser/print_coded.h"
#include "browser/show_page.h"
#include "browser/text_mode_settings.h"
#include "content/content_file.h"
#include "content/scratch_buffer.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/pc.h"
#include "platform/pc/keyboard.h"
#include "services/mouse.h"
#include "services/put_string.h"

namespace klv5 {
namespace {

constexpr std::uint8_t kWindowHeight = 15;
constexpr int kWindowTopRow = 9;
constexpr int kBlockStep = kBlockLines - kWindowHeight;  // 385 lines from one block to the next

struct Pager {
  std::uint16_t menu;
  std::uint8_t selectedRow;
  ArticleSpan article;
  std::int32_t cur = 1;
  std::int32_t blk = 1;
  std::uint16_t refY = 0;
  bool redraw = false;  // the window, the status row and the info lines are drawn again
};

void ReadBlock(const Pager& p) {
  ReadArticleBlock(std::int64_t(p.article.start) + std::int64_t(p.blk - 1) * kBlockStep * kArticleLineBytes);
}

// The font at the end of the content file into the scratch buffer, then the Ansi/2 settings.
void EnterAnsi2Style() {
  const std::uint32_t size = FileSizeByName("klv5.tmp");
  std::uint8_t unused = 0;
  std::fseek(ContentStream(), long(size) - long(kFontLeadByteFromEnd), SEEK_SET);
  // The content check keeps the font inside the file; a read that fails anyway gives blank
  // glyphs for what it did not read, not the scratch buffer's last contents.
  const std::size_t got = std::fread(&unused, 1, 1, ContentStream()) == 1
                              ? std::fread(ScratchBuffer(), 1, kAnsi2FontBytes, ContentStream())
                              : 0;
  if (got < kAnsi2FontBytes) std::memset(ScratchBuffer() + got, 0, kAnsi2FontBytes - got);
  SetEightDotMode();
  BlinkOff();
  LoadFont();
}

void ResetTextMode() {
  SelectTextMode(1);
  SelectTextMode(3);
}

void PrintInfoLines(const Pager& p) {
  const MenuEntry e = TheContentHeader().Entry(p.menu, p.selectedRow - TheContentHeader().Entry(p.menu, 0).Row());
  MoveCursor(56, 8);
  PrintCoded(e.InfoLine1());
  MoveCursor(56, 9);
  PrintCoded(e.InfoLine2());
}

// The highest current line: the window's last line is the article's last shown line, and a
// record too short for a window keeps its first line at the top.
std::int32_t LastTop(const Pager& p) { return std::max<std::int32_t>(1, p.article.total - kWindowHeight); }

void DrawStatusRow(const Pager& p) {
  const bool ansi2 = Browser().Ansi2Mode != 0;
  const int cells = ansi2 ? 47 : 18;  // f runs from 0 to this; the bar has one cell more
  const int divisor = p.article.total - kWindowHeight;
  // 32-bit arithmetic: a 16-bit product would wrap in articles of some hundred lines.
  const int f = divisor > 0 ? int(std::clamp<std::int64_t>(std::int64_t(p.cur) * cells / divisor, 0, cells)) : cells;
  SetTextColour(ansi2 ? 15 : 1);
  SetTextBackground(7);
  MoveCursor(ansi2 ? 7 : 5, 25);
  const char filled[2] = {char(ansi2 ? 0x90 : 0xDB), 0};
  const char rest[2] = {char(ansi2 ? 0x91 : 0x20), 0};
  for (int i = 0; i <= f; ++i) PrintCoded(filled);
  for (int i = f; i < cells; ++i) PrintCoded(rest);
  SetTextColour(ansi2 ? 15 : 3);
  SetTextBackground(0);
  // The number goes through the console stream: it takes the frame page's colours.
  const int endColumn = ansi2 ? 72 : 38;
  MoveCursor(ansi2 ? 70 : 36, 25);
  ConsoleStreamWrite(ansi2 ? "    " : "   ");
  // Right-aligned on the end column, in a field of four that the help text follows.
  const std::string number = LineNumberText(p.cur);
  MoveCursor(endColumn - int(number.size()) + 1, 25);
  ConsoleStreamWrite(number);
}

void CopyWindow(const Pager& p) {
  const std::int32_t blockFirst = (p.blk - 1) * kBlockStep;
  CopyArticleLine(p.cur - 1, blockFirst, p.article.total, kWindowTopRow, 76);
  for (int i = 0; i < kWindowHeight; ++i) {
    CopyArticleLine(p.cur + i, blockFirst, p.article.total, kWindowTopRow + 1 + i, 160);
  }
}

// Reads another block when the window is not inside the one held.
void KeepBlock(Pager& p) {
  const std::int32_t last = p.cur + kWindowHeight, first = p.cur - 1;
  for (int reads = 0; reads < 64; ++reads) {
    if (p.blk * kBlockLines - (p.blk - 1) * kWindowHeight < last) {
      p.blk = ((p.blk - 1) * kWindowHeight + last) / kBlockLines + 1;
    } else if ((p.blk - 1) * kBlockStep > first) {
      p.blk = ((p.blk - 1) * kWindowHeight + last) / kBlockLines;
    } else {
      return;
    }
    ReadBlock(p);
  }
}

}  // namespace

void FramedPager(std::uint16_t menu, std::uint8_t selectedRow) {
  Pager p{menu, selectedRow, EntryArticle(menu, selectedRow)};
  if (Browser().Ansi2Mode) EnterAnsi2Style();
  ShowPage(Browser().Ansi2Mode ? 9 : 7);
  PrintInfoLines(p);
  if (Browser().DebugMode) {
    PutString(1, 1, 0, 1,
              "(DEBUG MODE) total lines: " + std::to_string(p.article.total) + " starting byte: " +
                  std::to_string(p.article.start) + " ending byte: " + std::to_string(p.article.end));
  }
  ReadBlock(p);
  if (const std::int32_t line = TakeArticleStartLine(); line > 1) {
    p.cur = std::min(line, std::max<std::int32_t>(1, LastTop(p)));
    KeepBlock(p);
    p.redraw = true;  // the status row, as a move there draws it
  }
  CopyWindow(p);
  MenuTrailArticle(p.cur);
  p.refY = MouseVertical();

  bool leave = false;
  while (!leave) {
    if (p.redraw) {
      p.redraw = false;
      DrawStatusRow(p);
      PrintInfoLines(p);
    }
    if (KeyWaiting()) {
      const std::uint8_t ch = ReadKey();
      if (ch == 27) {
        leave = true;
      } else if (ch == 's' || ch == 'S') {
        SaveArticle(p.article.start, p.article.end);
        ReadBlock(p);
      } else if (ch == 'a' || ch == 'A') {
        Browser().Ansi2Mode = Browser().Ansi2Mode ? 0 : 1;
        if (Browser().Ansi2Mode) {
          EnterAnsi2Style();
          ShowPage(9);
        } else {
          ResetTextMode();
          ShowPage(7);
        }
        ReadBlock(p);
        p.redraw = true;
      } else if (ch == 0) {
        p.redraw = true;
        switch (ReadKey()) {
          case scan::kUp: p.cur = p.cur - 1; break;
          case scan::kDown: p.cur = p.cur + 1; break;
          case scan::kHome: p.cur = 1; break;
          case scan::kEnd: p.cur = p.article.total; break;
          case scan::kPgUp: p.cur = p.cur - 14; break;
          case scan::kPgDn: p.cur = p.cur + 14; break;
          default: break;
        }
      }
    } else if (MouseRightPressed() || MouseLeftPressed()) {
      leave = true;
    } else if (const std::uint16_t y = MouseVertical(); y != p.refY) {
      p.cur = p.cur + (y < p.refY ? -1 : 1);
      p.refY = y;
      p.redraw = true;
    }
    if (p.cur < 1) p.cur = 1;
    if (p.cur > LastTop(p)) p.cur = LastTop(p);
    KeepBlock(p);
    if (p.redraw) CopyWindow(p);
    MenuTrailArticle(p.cur);
    if (Browser().DebugMode) {
      PutString(1, 3, 0, 15,
                "current block : " + std::to_string(p.blk) + " current line : " + std::to_string(p.cur) +
                    " screen lines : " + std::to_string(kWindowHeight));
    }
  }
  MenuTrailArticle(0);
  ResetTextMode();
}

}  // namespace klv5
