// SPDX-License-Identifier: GPL-2.0-or-later
// Where the emulated card's output goes: the line out that the installed machine's backend
// hands over.
#pragma once

#include <memory>

#include "platform/pc/audio_output.h"

namespace klv5 {

// A fresh output of the installed machine's backend, not yet started (null when it has none
// or a test took the card out).
std::unique_ptr<AudioOutput> OpenHostAudioOutput();

// The emulated PC has its Sound Blaster 16 whatever the host has: the host's sound device only
// decides whether it is heard. False only when a test took it out.
bool SoundBlasterFitted();

}  // namespace klv5
