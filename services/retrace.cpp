// SPDX-License-Identifier: GPL-2.0-or-later
#include "services/retrace.h"

#include "platform/dos/pc.h"

namespace klv5 {

void WaitRetrace() {
  // On the PC this watches bit 3 of port 3DAh: first until a retrace in progress ends, then
  // until the next one begins. The platform sleeps until that moment instead of polling.
  WaitVerticalRetrace();
}

void WaitRetraces(std::int16_t n) {
  for (std::int16_t i = 0; i < n; ++i) WaitRetrace();
}

}  // namespace klv5
