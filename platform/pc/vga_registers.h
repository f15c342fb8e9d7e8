// SPDX-License-Identifier: GPL-2.0-or-later
// The VGA's registers by name: the I/O ports, the index of each register within its group
// (attribute controller, sequencer, CRT controller), the bits the PC reads of them, and the
// DAC's entries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace klv5 {

// I/O ports.
inline constexpr std::uint16_t kPortAttribute = 0x3C0,  // index and data, by turns
    kPortAttributeRead = 0x3C1, kPortMiscWrite = 0x3C2, kPortSequencerIndex = 0x3C4, kPortSequencerData = 0x3C5,
                               kPortPixelMask = 0x3C6, kPortDacReadIndex = 0x3C7,  // read: the DAC state
    kPortDacWriteIndex = 0x3C8, kPortDacData = 0x3C9, kPortMiscRead = 0x3CC, kPortCrtcIndex = 0x3D4,
                               kPortCrtcData = 0x3D5, kPortInputStatus = 0x3DA;  // read: resets the attribute flip-flop

// Attribute controller: 16 palette registers, then the mode and colour registers.
inline constexpr std::size_t kAttrPaletteEntries = 16, kAttrModeControl = 0x10, kAttrOverscan = 0x11,
                             kAttrPlaneEnable = 0x12, kAttrPanning = 0x13, kAttrColourSelect = 0x14,
                             kAttrRegisters = 21;
// The low five bits of the index select the register.
inline constexpr std::uint8_t kAttrIndexMask = 0x1F, kAttrIndexWriteMask = 0x3F;
// Mode control bits.
inline constexpr std::uint8_t kAttrModeGraphics = 0x01, kAttrModeLineGraphics = 0x04, kAttrModeBlink = 0x08,
                              kAttrMode8BitColour = 0x40;
// Colour select: bits 2-3 give bits 6-7 of every palette entry's DAC index.
inline constexpr std::uint8_t kAttrColourSelectHigh = 0x0C;
// A palette register keeps six bits.
inline constexpr std::uint8_t kAttrPaletteMask = 0x3F;

// Sequencer.
inline constexpr std::size_t kSeqReset = 0, kSeqClockingMode = 1, kSeqMapMask = 2, kSeqCharacterMap = 3,
                             kSeqMemoryMode = 4, kSeqRegisters = 5;
// Clocking mode: cells 8 dots wide instead of 9.
inline constexpr std::uint8_t kSeqClocking8Dots = 0x01;

// CRT controller.
inline constexpr std::size_t kCrtcMaxScanLine = 0x09, kCrtcCursorStart = 0x0A, kCrtcCursorEnd = 0x0B,
                             kCrtcStartHigh = 0x0C, kCrtcStartLow = 0x0D, kCrtcCursorHigh = 0x0E, kCrtcCursorLow = 0x0F,
                             kCrtcRegisters = 25;
// Maximum scan line: the scan lines a character row has, less one.
inline constexpr std::uint8_t kCrtcScanLineMask = 0x1F;
// Cursor start: bit 5 switches the cursor off, the low five bits are its first line; cursor
// end: the low five bits are its last line.
inline constexpr std::uint8_t kCrtcCursorOff = 0x20, kCrtcCursorLineMask = 0x1F;

// DAC: 256 entries of three 6-bit components (red, green, blue).
inline constexpr std::size_t kDacEntries = 256, kDacComponents = 3;
inline constexpr std::uint8_t kDacComponentMask = 0x3F;

}  // namespace klv5
