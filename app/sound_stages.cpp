// SPDX-License-Identifier: GPL-2.0-or-later
// The sound stages of the main sequence.
#include "app/stages.h"
#include "platform/sound_kit.h"

namespace klv5 {

// This build has no sound devices yet: the reader runs silent.

void SoundSetupStage(int /*argc*/, const char* const* /*argv*/) {}

void MusicStartStage() {}

void MusicStopStage() { SoundClose(); }

}  // namespace klv5
