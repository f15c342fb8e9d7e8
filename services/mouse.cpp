// SPDX-License-Identifier: GPL-2.0-or-later
#include "services/mouse.h"

#include "platform/dos/pc.h"
#include "platform/pc/cpu_regs.h"

namespace klv5 {
namespace {

// Every call passes the driver a register block of its own, zero but for the function. With
// no driver nothing answers and the block keeps its zeros, so the queries report no button
// and the same position every time; with one, each function sets what the query reads.
CpuRegs MouseCall(std::uint16_t function) {
  CpuRegs regs;
  regs.ax = function;
  MouseInterrupt(regs);
  return regs;
}

}  // namespace

MouseResetResult MouseReset() {
  const CpuRegs regs = MouseCall(0x0000);
  return {regs.ax, regs.bx};
}

std::uint16_t MouseVertical() { return MouseCall(0x0003).dx; }

std::uint8_t MouseLeftPressed() { return (MouseCall(0x0003).bx & 1) ? 1 : 0; }

std::uint8_t MouseRightPressed() { return (MouseCall(0x0003).bx & 2) ? 1 : 0; }

}  // namespace klv5
