// SPDX-License-Identifier: GPL-2.0-or-later
// What else takes the sound the host's device plays, as the device's thread mixes it: a
// recording, a WAV file. One tap at a time, for the whole process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/audio_output.h"

namespace klv5 {

class AudioTap {
 public:
  virtual ~AudioTap() = default;
  // `frames` sample frames in `format`, just mixed for the device (on its thread).
  virtual void Take(const AudioFormat& format, const std::uint8_t* data, std::size_t frames) = 0;
};

// Sets the tap (null: none). Returns once no device thread uses the one before.
void SetAudioTap(AudioTap* tap);
// Whether a tap is set.
bool AudioTapSet();
// Hands mixed sound to the tap, if there is one.
void FeedAudioTap(const AudioFormat& format, const std::uint8_t* data, std::size_t frames);

}  // namespace klv5
