// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/web/web_audio_output.h"

#include "platform/backends/web/web_host.h"

namespace klv5 {
namespace {

// Two implementations of AudioOutput for the browser. The first passes each call on to the page's
// klv5_host_audio functions, and started_ gates them: until Start succeeds, and again after Stop,
// Load fails, Unload does nothing and the frame count is 0. The second accepts everything and
// plays nothing.
class WebAudioOutput final : public AudioOutput {
 public:
  ~WebAudioOutput() override { Stop(); }

  bool Start(const AudioFormat& format, const MixerSettings& mix) override {
    started_ =
        klv5_host_audio_start(format.rate, format.channels, format.bits, mix.amplification, mix.surround ? 1 : 0) != 0;
    return started_;
  }
  bool Load(const std::vector<std::uint8_t>& trackerFile) override {
    return started_ && klv5_host_audio_load(trackerFile.data(), int(trackerFile.size())) != 0;
  }
  void Unload() override {
    if (started_) klv5_host_audio_unload();
  }
  std::uint64_t FramesPlayed() const override { return started_ ? std::uint64_t(klv5_host_audio_frames_played()) : 0; }
  // Clearing started_ makes a second Stop harmless, so the destructor can call it after an
  // explicit one.
  void Stop() override {
    if (started_) klv5_host_audio_stop();
    started_ = false;
  }

 private:
  bool started_ = false;
};

class SilentWebAudioOutput final : public AudioOutput {
 public:
  bool Start(const AudioFormat&, const MixerSettings&) override { return true; }
  bool Load(const std::vector<std::uint8_t>&) override { return true; }
  void Unload() override {}
  // Stays 0 even after a successful Load, so playback never appears to advance.
  std::uint64_t FramesPlayed() const override { return 0; }
  void Stop() override {}
};

}  // namespace

std::unique_ptr<AudioOutput> MakeWebAudioOutput() { return std::make_unique<WebAudioOutput>(); }
std::unique_ptr<AudioOutput> MakeSilentWebAudioOutput() { return std::make_unique<SilentWebAudioOutput>(); }

}  // namespace klv5
