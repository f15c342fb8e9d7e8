// SPDX-License-Identifier: GPL-2.0-or-later
// The host's sound device through SDL audio, for the backends that run in real time: the
// mixer runs on SDL's audio thread, with or without a window. Where SDL cannot open a device,
// or loses it, the music goes on unheard with its timing kept, and the reason is noted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/pc/audio_output.h"

namespace klv5 {

// Why the music of a run was not heard: the first reason an output noted.
class UnheardAudio {
 public:
  void Note(std::string reason) {
    if (reason_.empty()) reason_ = reason.empty() ? "no reason given" : std::move(reason);
  }
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// A fresh SDL output, not yet started; it notes in `unheard` when it plays into nothing.
// Into nothing, the music is still mixed (on SDL's dummy driver, at the device's pace) for
// what takes the device's sound: a WAV file, a recording, one started later in the run too.
std::unique_ptr<AudioOutput> MakeSdlAudioOutput(std::shared_ptr<UnheardAudio> unheard);
// The same without asking for a sound device at all (--audio=none): the music is mixed
// into nothing for the files only.
std::unique_ptr<AudioOutput> MakeUnheardAudioOutput();
// Buffers the device asked for late (an underrun), since the program started.
std::uint64_t SdlAudioLateBuffers();

}  // namespace klv5
