// SPDX-License-Identifier: GPL-2.0-or-later
// The VGA's I/O ports: attribute controller 3C0h/3C1h, miscellaneous output 3C2h/3CCh,
// sequencer 3C4h/3C5h, DAC 3C6h-3C9h, CRT controller 3D4h/3D5h, input status 3DAh.
#pragma once

#include <cstdint>

#include "platform/pc/vga_state.h"

namespace klv5 {

void VgaPortWrite(VgaState& vga, std::uint16_t port, std::uint8_t value);

// A 16-bit write to an index port puts the index in the low byte and the value in the high
// byte, as two byte writes to the port and the one after it.
void VgaPortWrite16(VgaState& vga, std::uint16_t port, std::uint16_t value);

// `inputStatus` is what port 3DAh reads at this moment (bit 3 vertical retrace, bit 0
// display disabled); the caller derives it from the clock.
std::uint8_t VgaPortRead(VgaState& vga, std::uint16_t port, std::uint8_t inputStatus);

}  // namespace klv5
