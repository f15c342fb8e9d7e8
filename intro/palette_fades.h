// SPDX-License-Identifier: GPL-2.0-or-later
// Palette fades: palette entries stepped one unit of the DAC's 0..63 scale at a time toward
// a target, read back from the DAC at every step.
#pragma once

#include <cstdint>

#include "intro/vga_graphics.h"

namespace klv5 {

// One step of one entry: each of red, green and blue moves one unit toward the target (or
// stays when it is there), and the entry is written back.
void FadeStep(std::uint8_t index, const DacEntry& target);

// 64 steps of the entry toward the target, `delayMs` milliseconds after each. It does not
// look at the keyboard.
void FadeEntryTo(std::uint16_t delayMs, std::uint8_t index, DacEntry target);

// Up to 64 steps of entries 0..63 toward the table, `delayMs` milliseconds after each step.
// A waiting key ends it: before a step at once, within a step after that step's delay. The
// key is only looked at, never read.
void FadeDac64To(std::uint16_t delayMs, const DacTable64& table);

}  // namespace klv5
