// SPDX-License-Identifier: GPL-2.0-or-later
#include "intro/vga_graphics.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "intro/intro_state.h"
#include "platform/dos/pc.h"
#include "platform/pc/cpu_regs.h"

namespace klv5 {
namespace {

constexpr std::uint16_t kPixelMaskPort = 0x3C6;
constexpr std::uint16_t kDacReadIndexPort = 0x3C7;
constexpr std::uint16_t kDacWriteIndexPort = 0x3C8;
constexpr std::uint16_t kDacDataPort = 0x3C9;

// The BIOS takes the function in AH and the mode in AL. AH is 0 in both callers' values, which is
// the call that sets a mode.
void SetMode(std::uint16_t ax) {
  CpuRegs r;
  r.ax = ax;
  VideoInterrupt(r);
}

// How many whole 320-pixel rows of the screen the buffer holds: what may be painted.
int PaintableRows(std::size_t bufferBytes) {
  // The division rounds down, so a partial last row is not painted: 1000 bytes give 3 rows, and an
  // empty buffer gives 0.
  return int(std::min<std::size_t>(kScreenHeight, bufferBytes / kScreenWidth));
}

}  // namespace

ScreenBuffer VideoScreen() { return ScreenBuffer(VideoMemory(), kScreenBytes); }

void SetGraphicsMode() { SetMode(0x0013); }

void SetTextMode() { SetMode(0x0003); }

void SetDacEntry(std::uint8_t index, const DacEntry& entry) {
  // A mask of 0xFF lets all eight bits of a pixel's value select its colour.
  PortOut(kPixelMaskPort, 0xFF);
  // The index goes first; the DAC then takes three data bytes as red, green and blue, so the order
  // of these writes matters.
  PortOut(kDacWriteIndexPort, index);
  PortOut(kDacDataPort, entry.red);
  PortOut(kDacDataPort, entry.green);
  PortOut(kDacDataPort, entry.blue);
}

void GetDacEntry(std::uint8_t index, DacEntry& entry) {
  PortOut(kPixelMaskPort, 0xFF);
  // Reading has its own index port. The three reads below must stay in this order, since the DAC
  // hands out red, green and blue in turn.
  PortOut(kDacReadIndexPort, index);
  entry.red = PortIn(kDacDataPort);
  entry.green = PortIn(kDacDataPort);
  entry.blue = PortIn(kDacDataPort);
}

void SetDacRgb(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  PortOut(kDacWriteIndexPort, index);
  PortOut(kDacDataPort, red);
  PortOut(kDacDataPort, green);
  PortOut(kDacDataPort, blue);
}

void LoadDac64(const DacTable64& table) {
  for (std::size_t i = 0; i < table.size(); ++i) SetDacEntry(std::uint8_t(i), table[i]);
}

ScreenBuffer AllocVirtualScreen() {
  IntroState& intro = Intro();
  // The flag works once: it is cleared here, so the next call can allocate again.
  if (intro.FailNextAllocation) {
    intro.FailNextAllocation = false;
    return {};
  }
  // One screen exists at a time. A second request gets an empty buffer, because replacing the
  // memory would leave the first holder's view dangling.
  if (intro.VirtualScreen) return {};
  // The trailing parentheses zero the memory, and LoadIntroLogo relies on those zeros after the
  // end of the bitmap. With nothrow, a failure becomes an empty buffer that PlayIntro tests for.
  intro.VirtualScreen.reset(new (std::nothrow) std::uint8_t[kScreenBytes]());
  if (!intro.VirtualScreen) return {};
  return ScreenBuffer(intro.VirtualScreen.get(), kScreenBytes);
}

void FreeVirtualScreen(ScreenBuffer screen) {
  IntroState& intro = Intro();
  // Only a view that starts at the held memory releases it; a second call with the same view does
  // nothing.
  if (intro.VirtualScreen && screen.data() == intro.VirtualScreen.get()) intro.VirtualScreen.reset();
}

void FailNextVirtualScreenAllocation() { Intro().FailNextAllocation = true; }

void FillScreen(std::uint8_t colour, ScreenBuffer buffer) {
  // 32000 words with the colour in both bytes: the same bytes as a byte fill.
  const std::size_t words = std::min(kScreenBytes, buffer.size()) / 2;
  std::memset(buffer.data(), colour, words * 2);
}

void CopyScreen(ConstScreenBuffer source, ScreenBuffer destination) {
  // Clearing the lowest bit keeps the copy to whole 16-bit words, so an odd last byte is left as
  // it was.
  const std::size_t bytes = std::min({kScreenBytes, source.size(), destination.size()}) & ~std::size_t(1);
  std::memmove(destination.data(), source.data(), bytes);
}

void PutPixel(std::int16_t x, std::int16_t y, std::uint8_t colour, ScreenBuffer buffer) {
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= PaintableRows(buffer.size())) return;
  buffer[std::size_t(y) * kScreenWidth + std::size_t(x)] = colour;
}

void ScaledBlit(std::int16_t x0, std::int16_t y0, std::int16_t w, std::int16_t h, std::uint16_t sw, std::uint16_t sh,
                ConstScreenBuffer source, ScreenBuffer destination) {
  // The rectangle is drawn h - 1 rows high and h - 1 is also a divisor below, so h must be at
  // least 2.
  if (w < 1 || h < 2) return;
  // Source distances per destination pixel in 1/256ths, with the two lowest bits zero.
  const std::uint16_t xstep = std::uint16_t(4 * (std::uint16_t(64 * sw) / std::uint16_t(w)));
  // With sh = 66 and h = 23, 64 * 66 = 4224, divided by 22 is 192, times 4 is 768: three source
  // rows per screen row.
  const std::uint16_t ystep = std::uint16_t(4 * (std::uint16_t(64 * sh) / std::uint16_t(h - 1)));

  // The columns of the rectangle that lie on the screen.
  const int firstColumn = std::max(0, -int(x0));
  // With x0 = 300 and w = 40, only columns 0 to 19 are on the screen.
  const int endColumn = std::min(int(w), kScreenWidth - int(x0));
  const int rows = PaintableRows(destination.size());
  const std::uint8_t* src = source.data();
  const std::size_t srcBytes = source.size();

  std::uint16_t rowAccumulator = 0;
  for (int r = 0; r < h - 1; ++r) {
    // The step is added before the row is used, so a step of 768 samples source row 3 first, not
    // row 0. It must also run for rows above the screen, or the visible part would shift.
    rowAccumulator = std::uint16_t(rowAccumulator + ystep);
    const int y = y0 + r;
    if (y < 0 || firstColumn >= endColumn) continue;
    if (y >= rows) break;
    const std::uint16_t rowStart = std::uint16_t((rowAccumulator >> 8) * sw);
    std::uint8_t* dst = destination.data() + std::size_t(y) * kScreenWidth + std::size_t(x0 + firstColumn);
    // Starts where the clipped columns would have left it, so clipping on the left does not move
    // the image. Unlike the rows, column 0 samples source column 0.
    std::uint16_t columnAccumulator = std::uint16_t(firstColumn * xstep);
    const int count = endColumn - firstColumn;
    // Column offsets stay below 256: when the row's last possible byte lies inside the
    // source, no byte of the row needs a look at the bounds.
    if (std::size_t(rowStart) + 255 < std::min<std::size_t>(srcBytes, 0x10000)) {
      const std::uint8_t* rowSrc = src + rowStart;
      for (int c = 0; c < count; ++c) {
        dst[c] = rowSrc[columnAccumulator >> 8];
        columnAccumulator = std::uint16_t(columnAccumulator + xstep);
      }
    } else {
      for (int c = 0; c < count; ++c) {
        // The offset wraps at 16 bits, and one beyond the source paints colour 0.
        const std::uint16_t at = std::uint16_t(rowStart + (columnAccumulator >> 8));
        dst[c] = at < srcBytes ? src[at] : 0;
        columnAccumulator = std::uint16_t(columnAccumulator + xstep);
      }
    }
  }
}

}  // namespace klv5
