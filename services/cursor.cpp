// SPDX-License-Identifier: GPL-2.0-or-later
#include "services/cursor.h"

#include <cstdint>

#include "platform/dos/pc.h"
#include "platform/pc/cpu_regs.h"

namespace klv5 {
namespace {

// Both routines pass the BIOS a cursor shape in CX; bit 5 of the high byte, set in 26h, hides it.
void SetCursorLines(std::uint16_t cx) {
  CpuRegs r;
  r.ax = 0x0100;
  r.cx = cx;
  VideoInterrupt(r);
}

}  // namespace

void HideCursor() { SetCursorLines(0x2607); }

void ShowCursor() { SetCursorLines(0x0506); }

}  // namespace klv5
