// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sound_kit/host_audio.h"

#include "platform/dos/pc.h"
#include "platform/pc/machine.h"
#include "platform/sound_kit/sound_kit.h"

namespace klv5 {
namespace {

// Lets a forced state of 0 take the card out and withhold the host output; with any other value,
// such as the initial -1, the backend is asked.
int g_forced = -1;

}  // namespace

void SoundForceHostOutput(int state) { g_forced = state; }

bool SoundBlasterFitted() { return g_forced != 0; }

std::unique_ptr<AudioOutput> OpenHostAudioOutput() {
  if (g_forced == 0) return nullptr;
  return ThePc().backend().OpenAudioOutput();
}

}  // namespace klv5
