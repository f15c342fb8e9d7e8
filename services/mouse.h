// SPDX-License-Identifier: GPL-2.0-or-later
// The mouse through the driver's interrupt 33h, one call for each routine.
#pragma once

#include <cstdint>

namespace klv5 {

struct MouseResetResult {
  std::uint16_t ax = 0;  // FFFFh when a driver answered
  std::uint16_t bx = 0;  // the number of buttons
};

// Function 0: reset the driver and report whether it is there.
MouseResetResult MouseReset();
// Function 3: the pointer's vertical position.
std::uint16_t MouseVertical();
// Function 3: 1 while the left (right) button is down, else 0.
std::uint8_t MouseLeftPressed();
std::uint8_t MouseRightPressed();

}  // namespace klv5
