// SPDX-License-Identifier: GPL-2.0-or-later
#include "intro/palette_fades.h"

#include "platform/dos/pc.h"

namespace klv5 {
namespace {

std::uint8_t Toward(std::uint8_t present, std::uint8_t target) {
  if (present < target) return std::uint8_t(present + 1);
  if (present > target) return std::uint8_t(present - 1);
  return present;
}

}  // namespace

void FadeStep(std::uint8_t index, const DacEntry& target) {
  DacEntry e;
  GetDacEntry(index, e);
  e.red = Toward(e.red, target.red);
  e.green = Toward(e.green, target.green);
  e.blue = Toward(e.blue, target.blue);
  SetDacEntry(index, e);
}

void FadeEntryTo(std::uint16_t delayMs, std::uint8_t index, DacEntry target) {
  // Two values on the 0..63 scale lie at most 63 units apart, so 64 steps reach the target from
  // any start, and a component that arrives early stays there.
  for (int step = 0; step < 64; ++step) {
    FadeStep(index, target);
    DelayMs(delayMs);
  }
}

void FadeDac64To(std::uint16_t delayMs, const DacTable64& table) {
  for (int step = 0; step < 64; ++step) {
    if (KeyWaiting()) return;
    for (std::size_t i = 0; i < table.size(); ++i) {
      // A key seen here leaves entries i and up one step behind the earlier ones. The break skips
      // only the rest of this step; the test at the top of the next one ends the fade.
      if (KeyWaiting()) break;
      FadeStep(std::uint8_t(i), table[i]);
    }
    DelayMs(delayMs);
  }
}

}  // namespace klv5
