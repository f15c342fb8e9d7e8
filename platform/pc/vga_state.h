// SPDX-License-Identifier: GPL-2.0-or-later
// The VGA adapter as plain data: memory, registers, DAC and font.
// The ports and the video BIOS change it; the frame renderer only reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pc/vga_registers.h"

namespace klv5 {

inline constexpr std::size_t kTextMemorySize = 0x8000;    // B800:0000-7FFF
inline constexpr std::size_t kTextPageBytes = 4000;       // 80 x 25 cells of 2 bytes
inline constexpr std::size_t kVideoMemorySize = 0x10000;  // A000:0000-FFFF
inline constexpr std::size_t kGraphicsBytes = 64000;      // 320 x 200 in mode 13h
inline constexpr int kGlyphBytes = 32;                    // bytes a glyph takes in a font block
inline constexpr int kFontBlocks = 8;

// Attribute bit 7 blinks: the foreground shows in frames 0..15 of every 32.
inline constexpr int kBlinkHalfPeriodFrames = 16;
// The text cursor shows in frames 0..7 of every 16.
inline constexpr int kCursorHalfPeriodFrames = 8;

struct VgaState {
  std::array<std::uint8_t, kTextMemorySize> textMemory{};
  std::array<std::uint8_t, kVideoMemorySize> videoMemory{};

  // BIOS view of the mode.
  std::uint8_t mode = 0x03;       // 01h 40x25 text, 03h 80x25 text, 13h 320x200x256
  std::uint8_t columns = 80;      // text columns (40 or 80)
  std::uint8_t rows = 25;         // text rows
  std::uint8_t cursorColumn = 0;  // 0-based BIOS cursor of page 0
  std::uint8_t cursorRow = 0;
  std::uint8_t charHeight = 16;        // scan lines a text row (BIOS copy)
  std::uint16_t cursorShape = 0x0607;  // last INT 10h AH=01h value, as AH=03h reports it

  // DAC: 256 entries of 6-bit red, green, blue.
  std::array<std::uint8_t, kDacEntries * kDacComponents> dac{};
  std::uint8_t pixelMask = 0xFF;
  std::uint8_t dacWriteIndex = 0;
  std::uint8_t dacWriteComponent = 0;      // 0..2 within the entry being written
  std::array<std::uint8_t, 3> dacLatch{};  // components written so far
  std::uint8_t dacReadIndex = 0;
  std::uint8_t dacReadComponent = 0;
  std::uint8_t dacState = 0;  // port 3C7h read: 0 after a write index, 3 after a read index

  // Attribute controller.
  std::array<std::uint8_t, kAttrRegisters> attribute{};  // 00h-0Fh palette, 10h mode control, 11h overscan,
                                                         // 12h plane enable, 13h panning, 14h colour select
  std::uint8_t attributeIndex = 0;
  bool attributeFlipFlopData = false;  // false: next 3C0h write is an index

  // Sequencer, miscellaneous output and CRT controller.
  std::array<std::uint8_t, kSeqRegisters> sequencer{};
  std::uint8_t sequencerIndex = 0;
  std::uint8_t miscOutput = 0x67;
  std::array<std::uint8_t, kCrtcRegisters> crtc{};
  std::uint8_t crtcIndex = 0;

  // Font memory (plane 2): 8 blocks of 256 glyphs, 32 bytes a glyph, top line first,
  // bit 7 the leftmost pixel. Text modes show block 0.
  std::array<std::uint8_t, kFontBlocks * 256 * kGlyphBytes> font{};

  // Derived views, all computed from the registers above.
  bool IsGraphicsMode() const { return (attribute[kAttrModeControl] & kAttrModeGraphics) != 0; }
  bool BlinkEnabled() const { return (attribute[kAttrModeControl] & kAttrModeBlink) != 0; }
  bool LineGraphics() const { return (attribute[kAttrModeControl] & kAttrModeLineGraphics) != 0; }
  int DotsPerCell() const { return (sequencer[kSeqClockingMode] & kSeqClocking8Dots) ? 8 : 9; }
  int ScanLinesPerRow() const { return (crtc[kCrtcMaxScanLine] & kCrtcScanLineMask) + 1; }
  bool CursorDisabled() const { return (crtc[kCrtcCursorStart] & kCrtcCursorOff) != 0; }
  int CursorStart() const { return crtc[kCrtcCursorStart] & kCrtcCursorLineMask; }
  int CursorEnd() const { return crtc[kCrtcCursorEnd] & kCrtcCursorLineMask; }
  // In cells from text memory start.
  int CursorOffset() const { return (crtc[kCrtcCursorHigh] << 8) | crtc[kCrtcCursorLow]; }
  int DisplayStart() const { return (crtc[kCrtcStartHigh] << 8) | crtc[kCrtcStartLow]; }  // in cells
  const std::uint8_t* Glyph(std::uint8_t ch) const { return &font[std::size_t(ch) * kGlyphBytes]; }
};

}  // namespace klv5
