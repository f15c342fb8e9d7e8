// SPDX-License-Identifier: GPL-2.0-or-later
// The host's sound device through SDL audio, for the backends that run in real time: the
// mixer runs on SDL's audio thread, with or without a window.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/pc/audio_output.h"

namespace klv5 {

// Whether SDL finds a real audio device on this host (asked once).
bool SdlAudioOutputAvailable();
// A fresh SDL output, not yet started.
std::unique_ptr<AudioOutput> MakeSdlAudioOutput();
// Buffers the device asked for late (an underrun), since the program started.
std::uint64_t SdlAudioLateBuffers();

}  // namespace klv5
