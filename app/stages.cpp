// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/stages.h"

#include "platform/pc.h"
#include "platform/sound_kit.h"

namespace klv5 {

// This build has no sound kit devices, intro or menus yet: the reader runs silent, goes
// straight from loading to the menu stage, and the menu stage waits for Esc.

void SoundSetupStage(int /*argc*/, const char* const* /*argv*/) {}

void MusicStartStage() {}

void IntroStage() {}

void MenuStage() {
  for (;;) {
    const std::uint8_t c = ReadKey();
    if (c == 27) return;
    if (c == 0) ReadKey();  // the scan code of an extended key
  }
}

void MusicStopStage() { SoundClose(); }

}  // namespace klv5
