// SPDX-License-Identifier: GPL-2.0-or-later
// The menu stage of the main sequence.
#include "app/stages.h"
#include "platform/pc.h"

namespace klv5 {

// This build has no menus yet: the stage waits for Esc.
void MenuStage() {
  for (;;) {
    const std::uint8_t c = ReadKey();
    if (c == 27) return;
    if (c == 0) ReadKey();  // the scan code of an extended key
  }
}

}  // namespace klv5
