// SPDX-License-Identifier: GPL-2.0-or-later
// The headless backend's sound output: the mixer renders each span of virtual time the clock
// moves over, into the WAV file of --audio-out when there is one.
#pragma once

#include <memory>
#include <string>

#include "platform/pc/audio_output.h"
#include "platform/pc/retrace_clock.h"

namespace klv5 {

class Recording;

// Takes the span of virtual time the clock has just moved over (the sound card's output).
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void Render(Nanos from, Nanos to) = 0;
};

// What the virtual clock offers the output: the WAV file to write (empty: none), the
// recording that takes the sound too (null: none), and the sink it renders each span into
// (null to detach).
class VirtualTimeAudio {
 public:
  virtual ~VirtualTimeAudio() = default;
  virtual const std::string& audioOut() const = 0;
  virtual Recording* recording() const = 0;
  virtual void AttachAudioSink(AudioSink* sink) = 0;
};

std::unique_ptr<AudioOutput> MakeHeadlessAudioOutput(VirtualTimeAudio& clock);

}  // namespace klv5
