// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/audio_outputs/silent/silent_audio_output.h"

#include <chrono>

#include "platform/audio_outputs/mixer/mixing_output.h"

namespace klv5 {
namespace {

// The mixer takes the module (so that a bad one is refused as anywhere else) but is never
// asked for a frame.
class SilentAudioOutput final : public MixingOutput {
 public:
  explicit SilentAudioOutput(std::function<Nanos()> clock) : clock_(std::move(clock)) {}

  bool Load(const std::vector<std::uint8_t>& trackerFile) override {
    if (!MixingOutput::Load(trackerFile)) return false;
    loadedAt_ = clock_();
    loaded_ = true;
    return true;
  }
  void Unload() override {
    MixingOutput::Unload();
    loaded_ = false;
  }
  std::uint64_t FramesPlayed() const override {
    if (!loaded_) return 0;
    const Nanos elapsed = clock_() - loadedAt_;
    if (elapsed <= 0) return 0;
    // Whole seconds and the rest apart: no overflow however long the song has played.
    const auto seconds = std::uint64_t(elapsed / kNsPerSecond), rest = std::uint64_t(elapsed % kNsPerSecond);
    return seconds * std::uint64_t(rate_) + rest * std::uint64_t(rate_) / std::uint64_t(kNsPerSecond);
  }
  void Stop() override {}

 protected:
  bool OpenHost(const AudioFormat& format, std::shared_ptr<SoundMixer> /*mixer*/) override {
    rate_ = format.rate;
    return true;
  }

 private:
  std::function<Nanos()> clock_;
  int rate_ = 0;
  bool loaded_ = false;
  Nanos loadedAt_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeSilentAudioOutput(std::function<Nanos()> clock) {
  return std::make_unique<SilentAudioOutput>(std::move(clock));
}

Nanos HostAudioClock() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace klv5
