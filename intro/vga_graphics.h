// SPDX-License-Identifier: GPL-2.0-or-later
// The lowest layer of the VGA intro: the two video modes, the DAC, the off-screen virtual
// screen, whole-screen fill and copy, single pixels and the scaled blit.
//
// A screen buffer is any buffer laid out like mode 13h video memory: pixel (x, y), x 0..319
// from the left and y 0..199 from the top, is the byte at y * 320 + x. Buffers are passed as
// spans so that every operation knows where its buffer ends and never goes past it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace klv5 {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr std::size_t kScreenBytes = 64000;

using ScreenBuffer = std::span<std::uint8_t>;
using ConstScreenBuffer = std::span<const std::uint8_t>;

// One DAC entry: red, green, blue, each 0..63.
struct DacEntry {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const DacEntry&, const DacEntry&) = default;
};
static_assert(sizeof(DacEntry) == 3);

// Entries 0..63 of the DAC, 192 bytes.
using DacTable64 = std::array<DacEntry, 64>;

// Mode 13h video memory (segment A000h) as a screen buffer of 64000 bytes.
ScreenBuffer VideoScreen();

// INT 10h AX=0013h: 320x200 with 256 colours; the BIOS clears video memory and loads its
// default palette.
void SetGraphicsMode();
// INT 10h AX=0003h: 80x25 colour text; the BIOS reloads the standard palette.
void SetTextMode();

// Pixel mask FFh to 3C6h, the index to 3C8h, then red, green, blue to 3C9h.
void SetDacEntry(std::uint8_t index, const DacEntry& entry);
// Pixel mask FFh to 3C6h, the index to 3C7h, then red, green, blue read from 3C9h.
void GetDacEntry(std::uint8_t index, DacEntry& entry);
// The index to 3C8h and the three components to 3C9h; the pixel mask is left alone.
void SetDacRgb(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// SetDacEntry for entries 0..63 from the table, in order.
void LoadDac64(const DacTable64& table);

// The virtual screen: 64000 bytes, all zero when allocated. At most one exists at a time:
// asking again while one is held finds no memory. Returns an empty span when there is none.
ScreenBuffer AllocVirtualScreen();
void FreeVirtualScreen(ScreenBuffer screen);
// Makes the next AllocVirtualScreen find no memory, as on a PC whose memory is used up.
// Only the tests call it.
void FailNextVirtualScreenAllocation();

// All 64000 bytes of the buffer (as 32000 words) set to the colour.
void FillScreen(std::uint8_t colour, ScreenBuffer buffer);
// All 64000 bytes, first byte to first byte.
void CopyScreen(ConstScreenBuffer source, ScreenBuffer destination);

// The colour at y * 320 + x. A position off the 320x200 screen, or past the buffer's end,
// is not painted.
void PutPixel(std::int16_t x, std::int16_t y, std::uint8_t colour, ScreenBuffer buffer);

// Stretches the packed source bitmap, rows of `sw` bytes, into the rectangle at (x0, y0):
// w columns and h - 1 rows, nearest neighbour with 8.8 fixed-point steps of
// 4 * (64 * sw / w) across and 4 * (64 * sh / (h - 1)) down (16-bit unsigned divisions).
// The first row already samples source row ystep / 256; column 0 samples source column 0.
// Every byte of the rectangle is copied, colour 0 included. Pixels that fall off the screen
// or the destination are not written, a source byte past the source's end reads as 0, and
// w < 1 or h < 2 draws nothing.
void ScaledBlit(std::int16_t x0, std::int16_t y0, std::int16_t w, std::int16_t h, std::uint16_t sw, std::uint16_t sh,
                ConstScreenBuffer source, ScreenBuffer destination);

}  // namespace klv5
