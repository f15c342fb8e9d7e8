// SPDX-License-Identifier: GPL-2.0-or-later
// The video BIOS (INT 10h) over the VGA state.
#pragma once

#include <cstdint>

#include "platform/pc/cpu_regs.h"
#include "platform/pc/vga_state.h"

namespace klv5 {

// AH=00h: modes 00h-03h (40 or 80 column colour text) and 13h (320x200x256). Bit 7 of the
// mode keeps the memory as it is. Any other mode is ignored, as a BIOS without it would.
void SetVideoMode(VgaState& vga, std::uint8_t mode);

// AH=01h with the VGA BIOS's cursor emulation: CGA-style scan lines are moved to the cell.
void SetCursorShape(VgaState& vga, std::uint16_t cx);

// AH=02h for page 0: column and row from 0.
void SetCursorPosition(VgaState& vga, int column, int row);

// AX=1110h: a user font of `count` glyphs from `first`, `bytesPerGlyph` lines each, into
// `block`; the text mode is adjusted to the glyph height (rows, cursor, CRTC 09h).
void LoadUserFont(VgaState& vga, const std::uint8_t* glyphs, int bytesPerGlyph, int block, int count, int first);

// AX=1003h: true makes attribute bit 7 blink, false selects a bright background.
void SetBlinkEnabled(VgaState& vga, bool blink);

// A character at the cursor of page 0 in `attribute` (or keeping the cell's, for -1), the
// cursor moving on; CR, LF, BS and BEL act as controls; the screen scrolls past the last row,
// the new row in `attribute` (or in the attribute of the cell the cursor stands on).
void WriteAtCursor(VgaState& vga, std::uint8_t ch, int attribute);

// AH=0Eh: teletype output on page 0. The character is written without changing the cell's
// attribute; CR, LF, BS and BEL act as control characters; the screen scrolls past the last row.
void TeletypeOutput(VgaState& vga, std::uint8_t ch);

// Scrolls text rows [top, bottom] up by one, filling the new bottom row with `attribute`.
void ScrollTextUp(VgaState& vga, int top, int bottom, std::uint8_t attribute);

// The interrupt itself: dispatches on AH (and AL for the AH=10h and AH=11h groups).
void VideoBiosInterrupt(VgaState& vga, CpuRegs& regs);

}  // namespace klv5
