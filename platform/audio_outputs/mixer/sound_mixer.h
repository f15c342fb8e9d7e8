// SPDX-License-Identifier: GPL-2.0-or-later
// The sound card's mixer: libopenmpt renders the playing module in the card's format.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/pc/audio_output.h"

namespace openmpt {
class module;
}

namespace klv5 {

// Renders the module in the output's format. Load and Unload come from the program's
// thread, Render from the output's (SDL's audio thread, or the headless clock).
class SoundMixer {
 public:
  SoundMixer(AudioFormat format, MixerSettings settings);
  ~SoundMixer();
  // A tracker file to play from its first position, looping for ever; false when the
  // renderer refuses it.
  bool Load(const std::vector<std::uint8_t>& trackerFile);
  void Unload();
  // `frames` frames into `out`: the module, or silence when none plays.
  void Render(std::uint8_t* out, std::size_t frames);
  const AudioFormat& format() const { return format_; }
  // Frames rendered since the module was loaded (0 while none plays).
  std::uint64_t FramesPlayed() const { return played_.load(); }

 private:
  AudioFormat format_;
  MixerSettings settings_;
  std::mutex mutex_;
  std::unique_ptr<openmpt::module> module_;
  std::vector<std::int16_t> scratch_;
  std::atomic<std::uint64_t> played_{0};
};

}  // namespace klv5
