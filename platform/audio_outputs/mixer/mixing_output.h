// SPDX-License-Identifier: GPL-2.0-or-later
// An audio output that mixes the music itself: the mixer renders what the host side pulls.
// Subclasses open and close the host side; the music's load, unload and count are here.
#pragma once

#include <memory>

#include "platform/audio_outputs/mixer/sound_mixer.h"
#include "platform/pc/audio_output.h"

namespace klv5 {

class MixingOutput : public AudioOutput {
 public:
  bool Start(const AudioFormat& format, const MixerSettings& mix) override {
    mixer_ = std::make_shared<SoundMixer>(format, mix);
    return OpenHost(format, mixer_);
  }
  bool Load(const std::vector<std::uint8_t>& trackerFile) override { return mixer_ && mixer_->Load(trackerFile); }
  void Unload() override {
    if (mixer_) mixer_->Unload();
  }
  std::uint64_t FramesPlayed() const override { return mixer_ ? mixer_->FramesPlayed() : 0; }

 protected:
  // Starts pulling frames from `mixer` in `format`; false when the host side cannot open.
  virtual bool OpenHost(const AudioFormat& format, std::shared_ptr<SoundMixer> mixer) = 0;

 private:
  std::shared_ptr<SoundMixer> mixer_;
};

}  // namespace klv5
