// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/show_page.h"

#include <cstdio>
#include <cstring>

#include "browser/browser_state.h"
#include "content/content_file.h"
#include "content/scratch_buffer.h"
#include "platform/dos/pc.h"

namespace klv5 {
namespace {

// Copies the cell at column c, row r (from 1) of the page in the scratch buffer to the screen.
void CopyCell(int c, int r) {
  const std::size_t at = std::size_t((r - 1) * 160 + (c - 1) * 2);
  std::memcpy(TextMemory() + at, ScratchBuffer() + at, 2);
}

void CopyColumn(int c, bool downwards) {
  for (int i = 0; i < 25; ++i) CopyCell(c, downwards ? 1 + i : 25 - i);
}

void CopyRow(int r, bool rightwards) {
  for (int i = 0; i < 80; ++i) CopyCell(rightwards ? 1 + i : 80 - i, r);
}

void CopyColumnPair(int first, int second) {
  for (int r = 1; r <= 25; ++r) {
    CopyCell(first, r);
    CopyCell(second, r);
  }
}

void CopyRowPair(int first, int second) {
  for (int c = 1; c <= 80; ++c) {
    CopyCell(c, first);
    CopyCell(c, second);
  }
}

void RunWipe(int w) {
  switch (w) {
    case 0:  // columns left to right
      for (int c = 1; c <= 80; ++c) CopyColumn(c, true), DelayMs(5);
      break;
    case 1:  // columns right to left, each from the bottom
      for (int c = 80; c >= 1; --c) CopyColumn(c, false), DelayMs(5);
      break;
    case 2:  // rows top to bottom
      for (int r = 1; r <= 25; ++r) CopyRow(r, true), DelayMs(16);
      break;
    case 3:  // rows bottom to top, each from the right
      for (int r = 25; r >= 1; --r) CopyRow(r, false), DelayMs(16);
      break;
    case 4:  // column pairs from the middle outwards
      for (int s = 0; s < 40; ++s) CopyColumnPair(40 - s, 41 + s), DelayMs(5);
      break;
    case 5:  // column pairs from the edges inwards; the middle pair comes twice
      for (int s = 0; s < 40; ++s) CopyColumnPair(1 + s, 80 - s), DelayMs(5);
      CopyColumnPair(41, 40), DelayMs(5);
      break;
    case 6:  // row pairs from the middle outwards; row 25 waits for the final copy
      for (int s = 0; s < 12; ++s) CopyRowPair(12 - s, 13 + s), DelayMs(16);
      break;
    case 7:  // row pairs from the edges inwards; row 13 comes twice
      for (int s = 0; s < 13; ++s) CopyRowPair(1 + s, 25 - s), DelayMs(16);
      break;
    default: break;
  }
}

}  // namespace

void ShowPage(std::uint16_t n) {
  // The content check at start-up makes sure every page lies inside the file; a read that
  // fails anyway shows blank cells for what it did not read, not the buffer's last page.
  std::fseek(ContentStream(), long(PageOffset(n)), SEEK_SET);
  const std::size_t got = std::fread(ScratchBuffer(), 1, kPageBytes, ContentStream());
  if (got < kPageBytes && std::ferror(ContentStream())) {
    std::clearerr(ContentStream());
    std::memset(ScratchBuffer() + got, 0, kPageBytes - got);
  }
  std::int8_t& counter = Browser().WipeCounter;
  const int w = counter;
  counter = std::int8_t(counter + 1);
  RunWipe(w);
  std::memcpy(TextMemory(), ScratchBuffer(), kPageBytes);
  if (counter > 7) counter = 0;
}

int NextWipe() { return Browser().WipeCounter; }

}  // namespace klv5
