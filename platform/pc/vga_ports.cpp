// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc/vga_ports.h"

namespace klv5 {

// Maps byte accesses to the VGA's ports onto the registers in VgaState. An index port selects the
// register that the data port then reaches, so the index has to be written first. The attribute
// controller takes index and data in turn on one port, and a flip-flop tells which is due. The DAC
// moves through its entries by itself, one component an access, with separate positions for
// reading and writing. Register indexes past the end of the sequencer, CRT controller or attribute
// arrays drop writes and read as 0xFF.
void VgaPortWrite(VgaState& vga, std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kPortAttribute:
      if (!vga.attributeFlipFlopData) {
        vga.attributeIndex = value & kAttrIndexWriteMask;
      } else if ((vga.attributeIndex & kAttrIndexMask) < vga.attribute.size()) {
        const std::uint8_t index = vga.attributeIndex & kAttrIndexMask;
        // Palette entries keep only the bits in the mask; the registers after them take the whole
        // byte.
        vga.attribute[index] = index < kAttrPaletteEntries ? (value & kAttrPaletteMask) : value;
      }
      // Flips even when the index was out of range and the data dropped, so index and data writes
      // stay in step.
      vga.attributeFlipFlopData = !vga.attributeFlipFlopData;
      break;
    case kPortMiscWrite: vga.miscOutput = value; break;
    case kPortSequencerIndex: vga.sequencerIndex = value; break;
    case kPortSequencerData:
      if (vga.sequencerIndex < vga.sequencer.size()) vga.sequencer[vga.sequencerIndex] = value;
      break;
    case kPortPixelMask: vga.pixelMask = value; break;
    case kPortDacReadIndex:
      vga.dacReadIndex = value;
      vga.dacReadComponent = 0;
      vga.dacState = 3;
      break;
    case kPortDacWriteIndex:
      vga.dacWriteIndex = value;
      // Starting over drops a partly latched colour; the DAC entry itself is still unchanged.
      vga.dacWriteComponent = 0;
      vga.dacState = 0;
      break;
    case kPortDacData:
      // The DAC keeps the low six bits of each component and takes the entry when the
      // third arrives; the write index then moves on to the next entry.
      vga.dacLatch[vga.dacWriteComponent] = value & kDacComponentMask;
      if (++vga.dacWriteComponent == kDacComponents) {
        // Three bytes an entry: entry 5 starts at byte 15.
        const std::size_t at = std::size_t(vga.dacWriteIndex) * kDacComponents;
        vga.dac[at] = vga.dacLatch[0];
        vga.dac[at + 1] = vga.dacLatch[1];
        vga.dac[at + 2] = vga.dacLatch[2];
        vga.dacWriteComponent = 0;
        ++vga.dacWriteIndex;
      }
      break;
    case kPortCrtcIndex: vga.crtcIndex = value; break;
    case kPortCrtcData:
      if (vga.crtcIndex < vga.crtc.size()) vga.crtc[vga.crtcIndex] = value;
      break;
    default: break;
  }
}

void VgaPortWrite16(VgaState& vga, std::uint16_t port, std::uint16_t value) {
  // The index must go first, as the second write uses it: 0x0F07 to 3D4h selects register 07h,
  // then stores 0Fh through 3D5h.
  VgaPortWrite(vga, port, std::uint8_t(value));
  VgaPortWrite(vga, std::uint16_t(port + 1), std::uint8_t(value >> 8));
}

std::uint8_t VgaPortRead(VgaState& vga, std::uint16_t port, std::uint8_t inputStatus) {
  switch (port) {
    case kPortAttribute: return vga.attributeIndex;
    case kPortAttributeRead:
      return (vga.attributeIndex & kAttrIndexMask) < vga.attribute.size()
                 ? vga.attribute[vga.attributeIndex & kAttrIndexMask]
                 : 0xFF;
    case kPortSequencerIndex: return vga.sequencerIndex;
    case kPortSequencerData:
      return vga.sequencerIndex < vga.sequencer.size() ? vga.sequencer[vga.sequencerIndex] : 0xFF;
    case kPortPixelMask: return vga.pixelMask;
    // Reads back which index port was written last, 3 for read and 0 for write, not the index.
    case kPortDacReadIndex: return vga.dacState;
    case kPortDacWriteIndex: return vga.dacWriteIndex;
    case kPortDacData: {
      // Comes from the stored entry, not the latch, so a half-written colour still reads as the
      // old one.
      const std::uint8_t v = vga.dac[std::size_t(vga.dacReadIndex) * kDacComponents + vga.dacReadComponent];
      if (++vga.dacReadComponent == kDacComponents) {
        vga.dacReadComponent = 0;
        ++vga.dacReadIndex;
      }
      return v;
    }
    case kPortMiscRead: return vga.miscOutput;
    case kPortCrtcIndex: return vga.crtcIndex;
    case kPortCrtcData: return vga.crtcIndex < vga.crtc.size() ? vga.crtc[vga.crtcIndex] : 0xFF;
    case kPortInputStatus:
      // The next write to the attribute port is therefore taken as an index, whatever came before.
      vga.attributeFlipFlopData = false;  // reading the status resets the 3C0h flip-flop
      return inputStatus;
    default: return 0xFF;
  }
}

}  // namespace klv5
