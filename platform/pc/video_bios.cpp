// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc/video_bios.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/default_palettes.h"
#include "platform/pc/rom_font.h"

namespace klv5 {
namespace {

// CRT controller values of the BIOS modes (registers 00h-18h).
constexpr std::uint8_t kCrtc40[kCrtcRegisters] = {0x2D, 0x27, 0x28, 0x90, 0x2B, 0xA0, 0xBF, 0x1F, 0x00,
                                                  0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                                  0x8F, 0x14, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::uint8_t kCrtc80[kCrtcRegisters] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                                  0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                                  0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::uint8_t kCrtc13[kCrtcRegisters] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                                  0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                                  0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};

void LoadRomFont(VgaState& vga, int block) {
  for (int ch = 0; ch < 256; ++ch) {
    std::uint8_t* glyph = &vga.font[(std::size_t(block) * 256 + std::size_t(ch)) * kGlyphBytes];
    std::memset(glyph, 0, kGlyphBytes);
    std::memcpy(glyph, &kRomFont8x16[std::size_t(ch) * 16], 16);
  }
}

void ResetDacPorts(VgaState& vga) {
  vga.pixelMask = 0xFF;
  vga.dacWriteIndex = 0;
  vga.dacWriteComponent = 0;
  vga.dacReadIndex = 0;
  vga.dacReadComponent = 0;
  vga.dacState = 0;
}

int TextCellOffset(const VgaState& vga, int column, int row) { return (row * vga.columns + column) * 2; }

void PutCursorInCrtc(VgaState& vga) {
  const int offset = vga.cursorRow * vga.columns + vga.cursorColumn;
  vga.crtc[kCrtcCursorHigh] = std::uint8_t(offset >> 8);
  vga.crtc[kCrtcCursorLow] = std::uint8_t(offset);
}

}  // namespace

void SetVideoMode(VgaState& vga, std::uint8_t modeByte) {
  const bool keepMemory = (modeByte & 0x80) != 0;
  const std::uint8_t mode = modeByte & 0x7F;
  const bool text = mode <= 0x03;
  if (!text && mode != 0x13) return;

  vga.mode = mode;
  if (text) {
    const bool wide = mode >= 0x02;
    vga.columns = wide ? 80 : 40;
    vga.rows = 25;
    vga.charHeight = 16;
    vga.sequencer = {0x03, std::uint8_t(wide ? 0x00 : 0x08), 0x03, 0x00, 0x02};
    vga.miscOutput = 0x67;
    std::copy(std::begin(wide ? kCrtc80 : kCrtc40), std::end(wide ? kCrtc80 : kCrtc40), vga.crtc.begin());
    std::copy(kTextAttributePalette.begin(), kTextAttributePalette.end(), vga.attribute.begin());
    vga.attribute[kAttrModeControl] = kAttrModeLineGraphics | kAttrModeBlink;  // text
    vga.attribute[kAttrOverscan] = 0x00;
    vga.attribute[kAttrPlaneEnable] = 0x0F;
    vga.attribute[kAttrPanning] = 0x08;
    vga.attribute[kAttrColourSelect] = 0x00;
    vga.dac.fill(0);
    std::copy(EgaDacColours().begin(), EgaDacColours().end(), vga.dac.begin());
    LoadRomFont(vga, 0);
    if (!keepMemory) {
      for (std::size_t i = 0; i < kTextMemorySize; i += 2) {
        vga.textMemory[i] = 0x20;
        vga.textMemory[i + 1] = 0x07;
      }
    }
  } else {
    vga.columns = 40;
    vga.rows = 25;
    vga.charHeight = 8;
    vga.sequencer = {0x03, 0x01, 0x0F, 0x00, 0x0E};
    vga.miscOutput = 0x63;
    std::copy(std::begin(kCrtc13), std::end(kCrtc13), vga.crtc.begin());
    for (std::size_t i = 0; i < kAttrPaletteEntries; ++i) vga.attribute[i] = std::uint8_t(i);
    vga.attribute[kAttrModeControl] = kAttrModeGraphics | kAttrMode8BitColour;
    vga.attribute[kAttrOverscan] = 0x00;
    vga.attribute[kAttrPlaneEnable] = 0x0F;
    vga.attribute[kAttrPanning] = 0x00;
    vga.attribute[kAttrColourSelect] = 0x00;
    vga.dac = StandardVgaDacColours();
    if (!keepMemory) vga.videoMemory.fill(0);
  }
  ResetDacPorts(vga);
  vga.attributeIndex = 0;
  vga.attributeFlipFlopData = false;
  vga.cursorColumn = 0;
  vga.cursorRow = 0;
  if (text) {
    SetCursorShape(vga, 0x0607);
  } else {
    vga.cursorShape = 0x0607;
  }
  PutCursorInCrtc(vga);
}

void SetCursorShape(VgaState& vga, std::uint16_t cx) {
  vga.cursorShape = cx;
  int start = cx >> 8;
  int end = cx & 0xFF;
  const bool hidden = (start & 0x60) == 0x20;
  if (!hidden && ((start | end) & 0xE0) == 0 && vga.mode <= 0x03) {
    // Cursor emulation: values meant for an 8-line cell are fitted to the real cell.
    const int last = vga.charHeight - 1;
    if (end < start) {
      if (end != 0) {
        start = end;
        end = last;
      }
    } else if (end > 3) {
      if (start + 2 < end) {
        if (start > 2) start = (last + 1) / 2;
        end = last;
      } else {
        start = start - end + last;
        end = last;
        if (last > 12) {
          --start;
          --end;
        }
      }
    }
  }
  // The cursor start's off bit; the BIOS passes CH's bit 5 on unchanged.
  constexpr std::uint8_t kStartBits = kCrtcCursorOff | kCrtcCursorLineMask;
  vga.crtc[kCrtcCursorStart] = std::uint8_t((vga.crtc[kCrtcCursorStart] & ~kStartBits) | (start & kStartBits));
  vga.crtc[kCrtcCursorEnd] =
      std::uint8_t((vga.crtc[kCrtcCursorEnd] & ~kCrtcCursorLineMask) | (end & kCrtcCursorLineMask));
}

void SetCursorPosition(VgaState& vga, int column, int row) {
  vga.cursorColumn = std::uint8_t(std::clamp(column, 0, 255));
  vga.cursorRow = std::uint8_t(std::clamp(row, 0, 255));
  PutCursorInCrtc(vga);
}

void LoadUserFont(VgaState& vga, const std::uint8_t* glyphs, int bytesPerGlyph, int block, int count, int first) {
  if (!glyphs || bytesPerGlyph <= 0 || bytesPerGlyph > kGlyphBytes) return;
  block &= kFontBlocks - 1;
  for (int i = 0; i < count && first + i < 256; ++i) {
    if (first + i < 0) continue;
    std::uint8_t* dst = &vga.font[(std::size_t(block) * 256 + std::size_t(first + i)) * kGlyphBytes];
    std::memset(dst, 0, kGlyphBytes);
    std::memcpy(dst, glyphs + std::size_t(i) * std::size_t(bytesPerGlyph), std::size_t(bytesPerGlyph));
  }
  if (vga.mode <= 0x03) {
    // Fit the mode to the glyph height: scan lines a row, the rows on a 400-line screen.
    vga.charHeight = std::uint8_t(bytesPerGlyph);
    vga.crtc[kCrtcMaxScanLine] =
        std::uint8_t((vga.crtc[kCrtcMaxScanLine] & ~kCrtcScanLineMask) | ((bytesPerGlyph - 1) & kCrtcScanLineMask));
    vga.rows = std::uint8_t(std::min(400 / bytesPerGlyph, 50));
    // The cursor moves to the cell's new underline; a hidden cursor stays hidden.
    const int start = std::max(bytesPerGlyph - 3, 0), end = std::max(bytesPerGlyph - 2, 0);
    vga.crtc[kCrtcCursorStart] = std::uint8_t((vga.crtc[kCrtcCursorStart] & ~kCrtcCursorLineMask) | start);
    vga.crtc[kCrtcCursorEnd] = std::uint8_t((vga.crtc[kCrtcCursorEnd] & ~kCrtcCursorLineMask) | end);
  }
}

void SetBlinkEnabled(VgaState& vga, bool blink) {
  std::uint8_t& mode = vga.attribute[kAttrModeControl];
  mode = std::uint8_t(blink ? (mode | kAttrModeBlink) : (mode & ~kAttrModeBlink));
}

void ScrollTextUp(VgaState& vga, int top, int bottom, std::uint8_t attribute) {
  const int rowBytes = vga.columns * 2;
  if (top < 0 || bottom >= vga.rows || top > bottom) return;
  std::uint8_t* base = vga.textMemory.data();
  std::memmove(base + top * rowBytes, base + (top + 1) * rowBytes, std::size_t((bottom - top) * rowBytes));
  std::uint8_t* last = base + bottom * rowBytes;
  for (int c = 0; c < vga.columns; ++c) {
    last[c * 2] = 0x20;
    last[c * 2 + 1] = attribute;
  }
}

void WriteAtCursor(VgaState& vga, std::uint8_t ch, int attribute) {
  if (vga.mode > 0x03) return;  // graphics text output is not modelled
  int col = vga.cursorColumn;
  int row = vga.cursorRow;
  switch (ch) {
    case 0x07: return;
    case 0x08:
      if (col > 0) --col;
      break;
    case 0x0D: col = 0; break;
    case 0x0A: ++row; break;
    default: {
      const int offset = TextCellOffset(vga, col, row);
      if (offset >= 0 && std::size_t(offset) + 1 < kTextMemorySize) {
        vga.textMemory[std::size_t(offset)] = ch;
        if (attribute >= 0) vga.textMemory[std::size_t(offset) + 1] = std::uint8_t(attribute);
      }
      if (++col >= vga.columns) {
        col = 0;
        ++row;
      }
    }
  }
  if (row >= vga.rows) {
    // The new row takes the attribute written, or that of the cell the cursor stands on.
    const int offset = TextCellOffset(vga, std::min(col, vga.columns - 1), vga.rows - 1);
    ScrollTextUp(vga, 0, vga.rows - 1,
                 attribute >= 0 ? std::uint8_t(attribute) : vga.textMemory[std::size_t(offset) + 1]);
    row = vga.rows - 1;
  }
  SetCursorPosition(vga, col, row);
}

void TeletypeOutput(VgaState& vga, std::uint8_t ch) { WriteAtCursor(vga, ch, -1); }

namespace {

// INT 10h services, by AH (and AL where a service has several).

// AH=03h: cursor shape in CX, row and column in DH and DL.
void GetCursor(const VgaState& vga, CpuRegs& r) {
  r.cx = vga.cursorShape;
  r.set_dh(vga.cursorRow);
  r.set_dl(vga.cursorColumn);
}

// AH=06h: scrolls the window from CH,CL to DH,DL up by AL rows (0: clears it), filling with
// blanks of attribute BH.
void ScrollWindowUp(VgaState& vga, const CpuRegs& r) {
  if (vga.mode > 0x03) return;
  const int top = r.ch(), left = r.cl();
  const int bottom = std::min<int>(r.dh(), vga.rows - 1), right = std::min<int>(r.dl(), vga.columns - 1);
  if (top > bottom || left > right) return;
  const int lines = (r.al() == 0 || r.al() > bottom - top) ? bottom - top + 1 : r.al();
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      const std::size_t dst = std::size_t(TextCellOffset(vga, x, y));
      if (y + lines <= bottom) {
        const std::size_t src = std::size_t(TextCellOffset(vga, x, y + lines));
        vga.textMemory[dst] = vga.textMemory[src];
        vga.textMemory[dst + 1] = vga.textMemory[src + 1];
      } else {
        vga.textMemory[dst] = 0x20;
        vga.textMemory[dst + 1] = r.bh();
      }
    }
  }
}

// AH=08h: the character (AL) and attribute (AH) at the cursor.
void ReadCellAtCursor(const VgaState& vga, CpuRegs& r) {
  if (vga.mode > 0x03) return;
  const std::size_t at = std::size_t(TextCellOffset(vga, vga.cursorColumn, vga.cursorRow));
  r.ax = std::uint16_t((vga.textMemory[at + 1] << 8) | vga.textMemory[at]);
}

// AH=09h and 0Ah: character AL (and attribute BL for 09h) CX times from the cursor, which
// stays where it is.
void WriteCellsAtCursor(VgaState& vga, const CpuRegs& r, bool withAttribute) {
  if (vga.mode > 0x03) return;
  std::size_t at = std::size_t(TextCellOffset(vga, vga.cursorColumn, vga.cursorRow));
  for (int i = 0; i < r.cx && at + 1 < kTextPageBytes * 2; ++i, at += 2) {
    vga.textMemory[at] = r.al();
    if (withAttribute) vga.textMemory[at + 1] = r.bl();
  }
}

// AH=0Fh: mode in AL, columns in AH, page 0 in BH.
void GetVideoMode(const VgaState& vga, CpuRegs& r) {
  r.set_al(vga.mode);
  r.set_ah(vga.columns);
  r.set_bh(0);
}

// AX=1010h: DAC entry BL from DH (red), CH (green), CL (blue).
void SetDacEntry(VgaState& vga, const CpuRegs& r) {
  const std::size_t i = std::size_t(r.bx & 0xFF) * kDacComponents;
  vga.dac[i] = r.dh() & kDacComponentMask;
  vga.dac[i + 1] = r.ch() & kDacComponentMask;
  vga.dac[i + 2] = r.cl() & kDacComponentMask;
}

// AX=1012h: CX DAC entries from BX on, from ES:DX (passed in esBp).
void SetDacBlock(VgaState& vga, const CpuRegs& r) {
  if (!r.esBp) return;
  for (int n = 0; n < r.cx && std::size_t(r.bx + n) < kDacEntries; ++n) {
    for (std::size_t c = 0; c < kDacComponents; ++c) {
      vga.dac[std::size_t(r.bx + n) * kDacComponents + c] =
          r.esBp[std::size_t(n) * kDacComponents + c] & kDacComponentMask;
    }
  }
}

// AX=1015h: DAC entry BL into DH, CH, CL.
void GetDacEntry(const VgaState& vga, CpuRegs& r) {
  const std::size_t i = std::size_t(r.bx & 0xFF) * kDacComponents;
  r.set_dh(vga.dac[i]);
  r.set_ch(vga.dac[i + 1]);
  r.set_cl(vga.dac[i + 2]);
}

// AH=10h: the attribute controller's palette and the DAC.
void PaletteService(VgaState& vga, CpuRegs& r) {
  switch (r.al()) {
    case 0x00:  // palette register BL = BH
      if (r.bl() < kAttrPaletteEntries) vga.attribute[r.bl()] = r.bh() & kAttrPaletteMask;
      break;
    case 0x01:  // overscan colour = BH
      vga.attribute[kAttrOverscan] = r.bh();
      break;
    case 0x03:  // BL: 1 blink, 0 bright backgrounds
      SetBlinkEnabled(vga, r.bl() != 0);
      break;
    case 0x07:  // BH = palette register BL
      if (r.bl() < kAttrRegisters) r.set_bh(vga.attribute[r.bl()]);
      break;
    case 0x10: SetDacEntry(vga, r); break;
    case 0x12: SetDacBlock(vga, r); break;
    case 0x15: GetDacEntry(vga, r); break;
    default: break;
  }
}

// AH=11h: user fonts from ES:BP (AL=00h/10h: CX glyphs of BH bytes from DX into block BL)
// and the ROM font (AL=04h/14h).
void FontService(VgaState& vga, const CpuRegs& r) {
  switch (r.al()) {
    case 0x00:
    case 0x10: LoadUserFont(vga, r.esBp, r.bh() ? r.bh() : 16, r.bl(), r.cx, r.dx); break;
    case 0x04:
    case 0x14: LoadUserFont(vga, kRomFont8x16.data(), 16, r.bl(), 256, 0); break;
    default: break;
  }
}

}  // namespace

void VideoBiosInterrupt(VgaState& vga, CpuRegs& r) {
  switch (r.ah()) {
    case 0x00: SetVideoMode(vga, r.al()); break;
    case 0x01: SetCursorShape(vga, r.cx); break;
    case 0x02:
      if (r.bh() == 0) SetCursorPosition(vga, r.dl(), r.dh());
      break;
    case 0x03: GetCursor(vga, r); break;
    case 0x06: ScrollWindowUp(vga, r); break;
    case 0x08: ReadCellAtCursor(vga, r); break;
    case 0x09: WriteCellsAtCursor(vga, r, true); break;
    case 0x0A: WriteCellsAtCursor(vga, r, false); break;
    case 0x0E: TeletypeOutput(vga, r.al()); break;
    case 0x0F: GetVideoMode(vga, r); break;
    case 0x10: PaletteService(vga, r); break;
    case 0x11: FontService(vga, r); break;
    default: break;
  }
}

}  // namespace klv5
