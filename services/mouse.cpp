// SPDX-License-Identifier: GPL-2.0-or-later
#include "services/mouse.h"

#include "platform/pc/cpu_regs.h"
#include "platform/pc/pc.h"

namespace klv5 {
namespace {

// Input and output of every mouse call. With no driver nothing answers, the block keeps
// what it held, and so the queries report no button and the same position every time.
CpuRegs g_mouseRegs;

void MouseCall(std::uint16_t function) {
  g_mouseRegs.ax = function;
  MouseInterrupt(g_mouseRegs);
}

}  // namespace

MouseResetResult MouseReset() {
  MouseCall(0x0000);
  return {g_mouseRegs.ax, g_mouseRegs.bx};
}

std::uint16_t MouseVertical() {
  MouseCall(0x0003);
  return g_mouseRegs.dx;
}

std::uint8_t MouseLeftPressed() {
  MouseCall(0x0003);
  return (g_mouseRegs.bx & 1) ? 1 : 0;
}

std::uint8_t MouseRightPressed() {
  MouseCall(0x0003);
  return (g_mouseRegs.bx & 2) ? 1 : 0;
}

}  // namespace klv5
