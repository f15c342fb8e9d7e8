// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/audio_outputs/headless/headless_audio_output.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/audio_outputs/mixer/mixing_output.h"
#include "platform/audio_outputs/wav/wav_file.h"
#include "platform/record/recording.h"

namespace klv5 {
namespace {

// The headless backend's output: renders each span of virtual time the clock moves over,
// into the WAV file of --audio-out when there is one and into the recording when the run
// records.
class HeadlessAudioOutput final : public MixingOutput, public AudioSink {
 public:
  explicit HeadlessAudioOutput(VirtualTimeAudio& backend) : backend_(backend) {}
  ~HeadlessAudioOutput() override { Stop(); }

  bool OpenHost(const AudioFormat& format, std::shared_ptr<SoundMixer> mixer) override {
    format_ = format;
    mixer_ = std::move(mixer);
    const std::string& path = backend_.audioOut();
    if (!path.empty()) {
      std::string why;
      if (!file_.Open(path, format_, &why)) {
        // The PC sees its sound device fail; the host is told why.
        std::fprintf(stderr, "klv5: cannot write the sound to %s: %s\n", path.c_str(), why.c_str());
        return false;
      }
    }
    if (file_.IsOpen() || backend_.recording()) {
      backend_.AttachAudioSink(this);
      attached_ = true;
    }
    return true;
  }

  void Stop() override {
    if (attached_) backend_.AttachAudioSink(nullptr);
    attached_ = false;
    if (file_.IsOpen() && !file_.Close()) SayWriteFailed();
  }

  void Render(Nanos from, Nanos to) override {
    Recording* recording = backend_.recording();
    if (!file_.IsOpen() && !recording) return;
    const auto frameAt = [&](Nanos t) { return std::uint64_t(t / 1000) * std::uint64_t(format_.rate) / 1000000u; };
    std::uint64_t frames = frameAt(to) - frameAt(from);
    std::vector<std::uint8_t> buffer;
    while (frames > 0) {
      const std::size_t n = std::size_t(std::min<std::uint64_t>(frames, 4096));
      buffer.resize(n * std::size_t(format_.FrameBytes()));
      mixer_->Render(buffer.data(), n);
      if (file_.IsOpen() && !file_.Write(buffer.data(), buffer.size())) SayWriteFailed();
      if (recording) recording->AddAudio(from, format_, buffer.data(), n);
      frames -= n;
    }
  }

 private:
  // Once: the file keeps the sound up to the failure, and the run goes on.
  void SayWriteFailed() {
    if (writeFailureSaid_) return;
    writeFailureSaid_ = true;
    std::fprintf(stderr, "klv5: cannot write the sound to %s: %s; the sound is not written from there on\n",
                 backend_.audioOut().c_str(), file_.Error().c_str());
  }

  VirtualTimeAudio& backend_;
  AudioFormat format_;
  std::shared_ptr<SoundMixer> mixer_;
  WavFile file_;
  bool attached_ = false;
  bool writeFailureSaid_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeHeadlessAudioOutput(VirtualTimeAudio& backend) {
  return std::make_unique<HeadlessAudioOutput>(backend);
}

}  // namespace klv5
