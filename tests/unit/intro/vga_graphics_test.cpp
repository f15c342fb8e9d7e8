// SPDX-License-Identifier: GPL-2.0-or-later
// The VGA primitives: modes, DAC, the virtual screen, fill and copy, pixels, the scaled blit.
#include "intro/vga_graphics.h"

#include <gtest/gtest.h>

#include <vector>

#include "intro/intro_state.h"
#include "platform/dos/pc.h"
#include "services/installed_state.h"
#include "tests/support/virtual_pc.h"

namespace klv5 {
namespace {

using test::VirtualPc;

// A buffer with guard bytes on both sides of the part handed out as the screen buffer, so
// that a write outside the span shows.
class GuardedBuffer {
 public:
  static constexpr std::size_t kGuard = 4096;
  static constexpr std::uint8_t kFill = 0xEE;
  explicit GuardedBuffer(std::size_t size) : bytes_(size + 2 * kGuard, kFill), size_(size) {}
  ScreenBuffer span() { return ScreenBuffer(bytes_.data() + kGuard, size_); }
  std::uint8_t at(std::size_t i) const { return bytes_[kGuard + i]; }
  bool GuardsIntact() const {
    for (std::size_t i = 0; i < kGuard; ++i) {
      if (bytes_[i] != kFill || bytes_[kGuard + size_ + i] != kFill) return false;
    }
    return true;
  }
  std::size_t Changed() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < size_; ++i) n += at(i) != kFill;
    return n;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t size_;
};

// A packed source of `rows` rows of 160 bytes whose every byte tells its row (v + 100) or
// its column (u).
std::vector<std::uint8_t> RowCodedSource(int rows) {
  std::vector<std::uint8_t> s(std::size_t(rows) * 160);
  for (int v = 0; v < rows; ++v)
    for (int u = 0; u < 160; ++u) s[std::size_t(v * 160 + u)] = std::uint8_t(v + 100);
  return s;
}
std::vector<std::uint8_t> ColumnCodedSource(int rows) {
  std::vector<std::uint8_t> s(std::size_t(rows) * 160);
  for (int v = 0; v < rows; ++v)
    for (int u = 0; u < 160; ++u) s[std::size_t(v * 160 + u)] = std::uint8_t(u);
  return s;
}

TEST(ScaledBlit, TheExampleDrawsTwentyTwoRowsFromRowThreeToRowSixtySix) {
  // The source holds exactly the SH + 1 = 67 rows the blit may read: nothing past them.
  const std::vector<std::uint8_t> rows = RowCodedSource(67), columns = ColumnCodedSource(67);
  GuardedBuffer byRow(kScreenBytes), byColumn(kScreenBytes);
  ScaledBlit(142, 89, 37, 23, 160, 66, rows, byRow.span());
  ScaledBlit(142, 89, 37, 23, 160, 66, columns, byColumn.span());

  EXPECT_EQ(byRow.Changed(), 37u * 22u);
  EXPECT_TRUE(byRow.GuardsIntact());
  for (int r = 0; r < 22; ++r) {
    for (int c = 0; c < 37; ++c) {
      const std::size_t at = std::size_t((89 + r) * 320 + 142 + c);
      ASSERT_EQ(byRow.at(at), 100 + 3 * (r + 1)) << "row " << r << " column " << c;
    }
  }
  EXPECT_EQ(byRow.at((89 + 21) * 320 + 142), 100 + 66);              // the last row reads source row 66
  EXPECT_EQ(byRow.at((89 + 22) * 320 + 142), GuardedBuffer::kFill);  // H - 1 rows, not H

  const int firstColumns[] = {0, 4, 8, 12, 17, 21, 25, 30};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(byColumn.at(std::size_t(89 * 320 + 142 + c)), firstColumns[c]) << c;
  for (int c = 1; c < 37; ++c) {
    const int here = byColumn.at(std::size_t(89 * 320 + 142 + c));
    const int before = byColumn.at(std::size_t(89 * 320 + 141 + c));
    EXPECT_TRUE(here > before && here < 160) << c;
  }
  EXPECT_EQ(byColumn.at(89 * 320 + 141), GuardedBuffer::kFill);
  EXPECT_EQ(byColumn.at(89 * 320 + 179), GuardedBuffer::kFill);
}

TEST(ScaledBlit, ColourZeroIsCopiedLikeAnyOther) {
  const std::vector<std::uint8_t> zeros(160 * 67, 0);
  GuardedBuffer dst(kScreenBytes);
  ScaledBlit(10, 10, 20, 11, 160, 66, zeros, dst.span());
  EXPECT_EQ(dst.Changed(), 20u * 10u);
  EXPECT_EQ(dst.at(10 * 320 + 10), 0);
}

TEST(ScaledBlit, HostileArgumentsStayInsideBothBuffers) {
  struct Case {
    std::int16_t x0, y0, w, h;
    std::uint16_t sw, sh;
  };
  const Case cases[] = {
      {-10, -5, 40, 21, 160, 66},       {300, 190, 100, 50, 160, 66}, {-32768, -32768, 32767, 32767, 160, 66},
      {0, 0, 32767, 3, 65535, 65535},   {319, 199, 1, 2, 1, 1},       {0, 0, 0, 10, 160, 66},
      {0, 0, 10, 1, 160, 66},           {0, 0, 10, 0, 160, 66},       {0, 0, -5, -5, 160, 66},
      {100, 100, 320, 200, 1000, 1000}, {-400, 50, 200, 20, 160, 66}, {50, 250, 20, 20, 160, 66},
  };
  const std::vector<std::uint8_t> source = RowCodedSource(67);
  const std::vector<std::uint8_t> tinySource(10, 7);
  for (const Case& c : cases) {
    for (const auto* src : {&source, &tinySource}) {
      GuardedBuffer full(kScreenBytes), small(320 * 10 + 17);
      ScaledBlit(c.x0, c.y0, c.w, c.h, c.sw, c.sh, *src, full.span());
      ScaledBlit(c.x0, c.y0, c.w, c.h, c.sw, c.sh, *src, small.span());
      EXPECT_TRUE(full.GuardsIntact()) << c.x0 << "," << c.y0 << " " << c.w << "x" << c.h;
      EXPECT_TRUE(small.GuardsIntact()) << c.x0 << "," << c.y0 << " " << c.w << "x" << c.h;
      // Nothing past the last whole row of the small buffer.
      for (std::size_t i = 320 * 10; i < 320 * 10 + 17; ++i) ASSERT_EQ(small.at(i), GuardedBuffer::kFill);
    }
  }
  // W = 0 and H below 2 draw nothing.
  for (const Case& c : {Case{0, 0, 0, 10, 160, 66}, Case{0, 0, 10, 1, 160, 66}, Case{0, 0, -5, 5, 160, 66}}) {
    GuardedBuffer dst(kScreenBytes);
    ScaledBlit(c.x0, c.y0, c.w, c.h, c.sw, c.sh, source, dst.span());
    EXPECT_EQ(dst.Changed(), 0u) << c.w << "x" << c.h;
  }
}

TEST(ScaledBlit, APartlyOffScreenRectangleKeepsItsSampling) {
  // 40 x 21 at (-10, -5): xstep = 4 * (10240 / 40) = 1024, ystep = 4 * (4224 / 20) = 844.
  const std::vector<std::uint8_t> rows = RowCodedSource(67), columns = ColumnCodedSource(67);
  GuardedBuffer byRow(kScreenBytes), byColumn(kScreenBytes);
  ScaledBlit(-10, -5, 40, 21, 160, 66, rows, byRow.span());
  ScaledBlit(-10, -5, 40, 21, 160, 66, columns, byColumn.span());
  EXPECT_EQ(byRow.Changed(), 30u * 15u);  // columns 10..39, rows 5..19 of the rectangle
  for (int y = 0; y < 15; ++y) EXPECT_EQ(byRow.at(std::size_t(y * 320)), 100 + (y + 6) * 844 / 256) << y;
  for (int x = 0; x < 30; ++x) EXPECT_EQ(byColumn.at(std::size_t(x)), (x + 10) * 1024 / 256) << x;
  EXPECT_EQ(byRow.at(15 * 320), GuardedBuffer::kFill);
  EXPECT_EQ(byRow.at(30), GuardedBuffer::kFill);
}

TEST(ScaledBlit, SourceBytesPastTheSourceReadAsZero) {
  // SH = 66 over a source of only 10 rows: rows 10 and on are not there.
  const std::vector<std::uint8_t> rows = RowCodedSource(10);
  GuardedBuffer dst(kScreenBytes);
  ScaledBlit(0, 0, 37, 23, 160, 66, rows, dst.span());
  EXPECT_EQ(dst.at(0), 103);        // row 3
  EXPECT_EQ(dst.at(2 * 320), 109);  // row 9
  EXPECT_EQ(dst.at(3 * 320), 0);    // row 12: past the source
  EXPECT_EQ(dst.at(21 * 320 + 36), 0);
  EXPECT_TRUE(dst.GuardsIntact());
}

TEST(PutPixel, PaintsOnlyOnTheScreenAndInsideTheBuffer) {
  struct Case {
    std::int16_t x, y;
    bool painted;
  };
  const Case cases[] = {{0, 0, true},       {319, 199, true}, {319, 0, true}, {-1, 0, false},
                        {320, 0, false},    {0, 200, false},  {0, -1, false}, {32767, 32767, false},
                        {-32768, 5, false}, {330, 1, false},  {-1, 1, false}, {160, 100, true}};
  for (const Case& c : cases) {
    GuardedBuffer screen(kScreenBytes);
    PutPixel(c.x, c.y, 9, screen.span());
    EXPECT_TRUE(screen.GuardsIntact()) << c.x << "," << c.y;
    EXPECT_EQ(screen.Changed(), c.painted ? 1u : 0u) << c.x << "," << c.y;
    if (c.painted) { EXPECT_EQ(screen.at(std::size_t(c.y * 320 + c.x)), 9); }
  }
  // A buffer of ten rows and a bit: row 9 is painted, row 10 is not there.
  GuardedBuffer small(320 * 10 + 5);
  PutPixel(319, 9, 4, small.span());
  PutPixel(0, 10, 4, small.span());
  PutPixel(2, 10, 4, small.span());
  EXPECT_EQ(small.Changed(), 1u);
  EXPECT_EQ(small.at(320 * 10 - 1), 4);
  EXPECT_TRUE(small.GuardsIntact());
}

TEST(VirtualScreen, ANewOneIsAllZeroAndThereIsOnlyOne) {
  VirtualPc pc;
  InstalledState<IntroState> intro;
  ScreenBuffer first = AllocVirtualScreen();
  ASSERT_EQ(first.size(), kScreenBytes);
  for (std::size_t i = 0; i < kScreenBytes; ++i) ASSERT_EQ(first[i], 0) << i;
  FillScreen(0x5A, first);
  EXPECT_TRUE(AllocVirtualScreen().empty());  // one is held
  FreeVirtualScreen(first);

  ScreenBuffer again = AllocVirtualScreen();
  ASSERT_EQ(again.size(), kScreenBytes);
  for (std::size_t i = 0; i < kScreenBytes; ++i) ASSERT_EQ(again[i], 0) << i;
  FreeVirtualScreen(again);

  FailNextVirtualScreenAllocation();
  EXPECT_TRUE(AllocVirtualScreen().empty());
  ScreenBuffer after = AllocVirtualScreen();  // only the next one fails
  EXPECT_EQ(after.size(), kScreenBytes);
  FreeVirtualScreen(after);
}

TEST(FillAndCopy, MoveExactly64000Bytes) {
  std::vector<std::uint8_t> a(65536, 1), b(65536, 2);
  FillScreen(0xC3, a);
  EXPECT_EQ(a[0], 0xC3);
  EXPECT_EQ(a[63999], 0xC3);
  EXPECT_EQ(a[64000], 1);
  a[12345] = 7;
  CopyScreen(a, b);
  EXPECT_EQ(b[0], 0xC3);
  EXPECT_EQ(b[12345], 7);
  EXPECT_EQ(b[63999], 0xC3);
  EXPECT_EQ(b[64000], 2);
  // A buffer shorter than a screen is filled and copied only as far as it goes.
  GuardedBuffer shortOne(1000);
  FillScreen(3, shortOne.span());
  EXPECT_EQ(shortOne.Changed(), 1000u);
  CopyScreen(a, shortOne.span());
  EXPECT_TRUE(shortOne.GuardsIntact());
}

TEST(VideoModes, TheBiosSetsTheModeAndClearsVideoMemory) {
  VirtualPc pc;
  pc.vga().videoMemory[100] = 9;
  SetGraphicsMode();
  EXPECT_EQ(pc.vga().mode, 0x13);
  EXPECT_TRUE(pc.vga().IsGraphicsMode());
  EXPECT_EQ(pc.vga().videoMemory[100], 0);
  EXPECT_EQ(VideoScreen().data(), pc.vga().videoMemory.data());
  EXPECT_EQ(VideoScreen().size(), kScreenBytes);
  SetTextMode();
  EXPECT_EQ(pc.vga().mode, 0x03);
  EXPECT_FALSE(pc.vga().IsGraphicsMode());
}

TEST(Dac, EntriesGoThroughTheIndexDataAndMaskPorts) {
  VirtualPc pc;
  VgaState& vga = pc.vga();
  PortOut(0x3C6, 0x0F);
  SetDacRgb(20, 1, 2, 3);
  EXPECT_EQ(vga.pixelMask, 0x0F);  // SetDacRgb leaves the mask alone
  EXPECT_EQ(vga.dac[60], 1);
  EXPECT_EQ(vga.dac[61], 2);
  EXPECT_EQ(vga.dac[62], 3);

  SetDacEntry(21, {4, 5, 6});
  EXPECT_EQ(vga.pixelMask, 0xFF);
  EXPECT_EQ(vga.dac[63], 4);
  EXPECT_EQ(vga.dac[65], 6);

  PortOut(0x3C6, 0x0F);
  DacEntry e;
  GetDacEntry(20, e);
  EXPECT_EQ(vga.pixelMask, 0xFF);
  EXPECT_EQ(e, (DacEntry{1, 2, 3}));

  DacTable64 table;
  for (int i = 0; i < 64; ++i) table[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(63 - i), std::uint8_t(i / 2)};
  vga.dac[64 * 3] = 33;
  LoadDac64(table);
  for (int i = 0; i < 64; ++i) {
    GetDacEntry(std::uint8_t(i), e);
    EXPECT_EQ(e, table[std::size_t(i)]) << i;
  }
  EXPECT_EQ(vga.dac[64 * 3], 33);  // entry 64 is not part of it
}

}  // namespace
}  // namespace klv5
