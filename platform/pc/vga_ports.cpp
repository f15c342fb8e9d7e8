// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc/vga_ports.h"

namespace klv5 {

// Maps byte accesses on the VGA's I/O ports onto the register fields of VgaState. Index ports
// select a register and data ports store or fetch it, so the index has to be written first. Reads
// and writes share those indices, and even a read can change state: 3C9h steps through the DAC and
// 3DAh resets the attribute flip-flop. Unhandled ports ignore writes and read as FFh.
void VgaPortWrite(VgaState& vga, std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x3C0:
      if (!vga.attributeFlipFlopData) {
        vga.attributeIndex = value & 0x3F;
      } else if ((vga.attributeIndex & 0x1F) < vga.attribute.size()) {
        const std::uint8_t index = vga.attributeIndex & 0x1F;
        // Palette registers hold six bits: FFh written to index 3 is stored as 3Fh, but to index
        // 10h as FFh.
        vga.attribute[index] = index < 16 ? (value & 0x3F) : value;
      }
      // Toggles even when the index named no register, so index and data writes stay in step.
      vga.attributeFlipFlopData = !vga.attributeFlipFlopData;
      break;
    case 0x3C2:
      vga.miscOutput = value;
      break;
    case 0x3C4:
      vga.sequencerIndex = value;
      break;
    case 0x3C5:
      if (vga.sequencerIndex < vga.sequencer.size()) vga.sequencer[vga.sequencerIndex] = value;
      break;
    case 0x3C6:
      vga.pixelMask = value;
      break;
    case 0x3C7:
      vga.dacReadIndex = value;
      vga.dacReadComponent = 0;
      vga.dacState = 3;
      break;
    case 0x3C8:
      vga.dacWriteIndex = value;
      // Drops a half-written entry: its components are only in the latch until the third arrives.
      vga.dacWriteComponent = 0;
      vga.dacState = 0;
      break;
    case 0x3C9:
      // The DAC keeps the low six bits of each component and takes the entry when the
      // third arrives; the write index then moves on to the next entry.
      vga.dacLatch[vga.dacWriteComponent] = value & 0x3F;
      if (++vga.dacWriteComponent == 3) {
        const std::size_t at = std::size_t(vga.dacWriteIndex) * 3;
        vga.dac[at] = vga.dacLatch[0];
        vga.dac[at + 1] = vga.dacLatch[1];
        vga.dac[at + 2] = vga.dacLatch[2];
        vga.dacWriteComponent = 0;
        // Eight bits wide, so it wraps from entry 255 to 0 and stays inside the table.
        ++vga.dacWriteIndex;
      }
      break;
    case 0x3D4:
      vga.crtcIndex = value;
      break;
    case 0x3D5:
      if (vga.crtcIndex < vga.crtc.size()) vga.crtc[vga.crtcIndex] = value;
      break;
    default:
      break;
  }
}

void VgaPortWrite16(VgaState& vga, std::uint16_t port, std::uint16_t value) {
  // Index first, since the second write uses it: 200Ah to 3D4h selects CRTC register 0Ah, then
  // stores 20h there, hiding the cursor.
  VgaPortWrite(vga, port, std::uint8_t(value));
  VgaPortWrite(vga, std::uint16_t(port + 1), std::uint8_t(value >> 8));
}

std::uint8_t VgaPortRead(VgaState& vga, std::uint16_t port, std::uint8_t inputStatus) {
  switch (port) {
    case 0x3C0:
      return vga.attributeIndex;
    case 0x3C1:
      return (vga.attributeIndex & 0x1F) < vga.attribute.size() ? vga.attribute[vga.attributeIndex & 0x1F] : 0xFF;
    case 0x3C4:
      return vga.sequencerIndex;
    case 0x3C5:
      return vga.sequencerIndex < vga.sequencer.size() ? vga.sequencer[vga.sequencerIndex] : 0xFF;
    case 0x3C6:
      return vga.pixelMask;
    case 0x3C7:
      return vga.dacState;
    case 0x3C8:
      return vga.dacWriteIndex;
    case 0x3C9: {
      const std::uint8_t v = vga.dac[std::size_t(vga.dacReadIndex) * 3 + vga.dacReadComponent];
      // Reading keeps its own index and component, so it leaves a DAC write in progress
      // undisturbed.
      if (++vga.dacReadComponent == 3) {
        vga.dacReadComponent = 0;
        ++vga.dacReadIndex;
      }
      return v;
    }
    case 0x3CC:
      return vga.miscOutput;
    case 0x3D4:
      return vga.crtcIndex;
    case 0x3D5:
      return vga.crtcIndex < vga.crtc.size() ? vga.crtc[vga.crtcIndex] : 0xFF;
    case 0x3DA:
      vga.attributeFlipFlopData = false;  // reading the status resets the 3C0h flip-flop
      return inputStatus;
    default:
      return 0xFF;
  }
}

}  // namespace klv5
