// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/text_mode_settings.h"

#include "content/scratch_buffer.h"
#include "platform/dos/pc.h"
#include "platform/pc/cpu_regs.h"

namespace klv5 {

void SetEightDotMode() {
  PortOut16(0x3C4, 0x0100);  // sequencer: synchronous reset
  PortOut16(0x3C4, 0x0301);  // clocking mode: 8-dot characters
  PortOut(0x3C2, 0x63);      // miscellaneous output: 25.175 MHz dot clock
  PortOut16(0x3C4, 0x0300);  // sequencer runs again
  PortOut16(0x3D4, 0x4F09);  // maximum scan line: 16 lines a row
}

void BlinkOff() {
  CpuRegs r;
  r.ax = 0x1003;
  r.bx = 0x0000;
  VideoInterrupt(r);
}

void LoadFont() {
  CpuRegs r;
  r.ax = 0x1110;
  r.bx = 0x1000;  // 16 bytes a glyph, block 0
  r.cx = 256;
  r.dx = 0;
  r.esBp = ScratchBuffer();
  VideoInterrupt(r);
}

}  // namespace klv5
