// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/audio_outputs/mixer/sound_mixer.h"

#include <cstring>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

namespace klv5 {

// Turns a tracker module into sample frames through libopenmpt. Load and Unload swap the module
// under the mutex that Render holds while it mixes, so it cannot change in mid-buffer. Render
// mixes 16-bit samples into scratch_, then copies or narrows them to the card's format.
SoundMixer::SoundMixer(AudioFormat format, MixerSettings settings) : format_(format), settings_(settings) {}
SoundMixer::~SoundMixer() = default;

bool SoundMixer::Load(const std::vector<std::uint8_t>& trackerFile) {
  std::unique_ptr<openmpt::module> module;
  // Parsed before the lock is taken, so Render does not wait for it, and a refused file leaves the
  // playing module and its count alone.
  try {
    std::ostringstream log;
    module = std::make_unique<openmpt::module>(trackerFile.data(), trackerFile.size(), log);
    module->set_repeat_count(-1);
    module->ctl_set_integer("dither", 0);
    module->set_render_param(openmpt::module::RENDER_MASTERGAIN_MILLIBEL,
                             AmplificationMillibel(settings_.amplification));
    module->set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, StereoSeparationPercent(settings_));
  } catch (const std::exception&) { return false; }
  std::lock_guard<std::mutex> lock(mutex_);
  module_ = std::move(module);
  played_ = 0;
  return true;
}

void SoundMixer::Unload() {
  // Declared outside the locked block, so the module is destroyed after the mutex is released.
  std::unique_ptr<openmpt::module> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old = std::move(module_);
    played_ = 0;
  }
}

void SoundMixer::Render(std::uint8_t* out, std::size_t frames) {
  const std::size_t samples = frames * std::size_t(format_.channels);
  std::lock_guard<std::mutex> lock(mutex_);
  // The zeros are the silence heard with no module, or after a read that stops short or throws.
  scratch_.assign(samples, 0);
  if (module_) {
    std::size_t done = 0;
    try {
      while (done < frames) {
        const std::size_t want = frames - done;
        const std::size_t got = format_.channels == 2
                                    ? module_->read_interleaved_stereo(format_.rate, want, scratch_.data() + done * 2)
                                    : module_->read(format_.rate, want, scratch_.data() + done);
        if (got == 0) break;
        done += got;
      }
    } catch (const std::exception&) {}
    played_ += frames;
  }
  // In 8 bits silence, 0, becomes 128, while -32768 becomes 0 and 32767 becomes 255.
  if (format_.bits == 16) {
    std::memcpy(out, scratch_.data(), samples * 2);
  } else {
    // 8-bit cards get 8-bit samples: the top byte, unsigned.
    for (std::size_t i = 0; i < samples; ++i) out[i] = std::uint8_t((scratch_[i] >> 8) + 128);
  }
}

}  // namespace klv5
