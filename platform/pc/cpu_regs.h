// SPDX-License-Identifier: GPL-2.0-or-later
// The register set that BIOS and driver interrupts take and give back.
#pragma once

#include <cstdint>

namespace klv5 {

struct CpuRegs {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0;
  // ES:BP for the calls that take a far pointer (the font load): the bytes it points at.
  const std::uint8_t* esBp = nullptr;

  std::uint8_t ah() const { return std::uint8_t(ax >> 8); }
  std::uint8_t al() const { return std::uint8_t(ax); }
  std::uint8_t bh() const { return std::uint8_t(bx >> 8); }
  std::uint8_t bl() const { return std::uint8_t(bx); }
  std::uint8_t ch() const { return std::uint8_t(cx >> 8); }
  std::uint8_t cl() const { return std::uint8_t(cx); }
  std::uint8_t dh() const { return std::uint8_t(dx >> 8); }
  std::uint8_t dl() const { return std::uint8_t(dx); }
  void set_ah(std::uint8_t v) { ax = std::uint16_t((ax & 0x00FF) | (v << 8)); }
  void set_al(std::uint8_t v) { ax = std::uint16_t((ax & 0xFF00) | v); }
  void set_bh(std::uint8_t v) { bx = std::uint16_t((bx & 0x00FF) | (v << 8)); }
  void set_bl(std::uint8_t v) { bx = std::uint16_t((bx & 0xFF00) | v); }
  void set_ch(std::uint8_t v) { cx = std::uint16_t((cx & 0x00FF) | (v << 8)); }
  void set_cl(std::uint8_t v) { cx = std::uint16_t((cx & 0xFF00) | v); }
  void set_dh(std::uint8_t v) { dx = std::uint16_t((dx & 0x00FF) | (v << 8)); }
  void set_dl(std::uint8_t v) { dx = std::uint16_t((dx & 0xFF00) | v); }
};

}  // namespace klv5
