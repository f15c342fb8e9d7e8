// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/audio_outputs/sdl/sdl_audio_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/audio_outputs/mixer/mixing_output.h"
#include "platform/audio_outputs/sdl/audio_tap.h"
#include "platform/audio_outputs/silent/silent_audio_output.h"

namespace klv5 {
namespace {

std::atomic<std::uint64_t> g_lateBuffers{0};

// While SDL looks for an audio device, the sound libraries below it (ALSA above all) print
// their complaints about missing devices on standard error, which in a terminal lands on
// the PC's screen. Standard error is /dev/null for that moment.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    if (saved_ >= 0) {
      ::dup2(saved_, 2);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// SDL audio: the mixer runs on SDL's audio thread, with or without a window.
class SdlAudioOutput final : public MixingOutput {
 public:
  ~SdlAudioOutput() override { Stop(); }

  // The next Start plays on SDL's dummy driver, which mixes at the device's pace into
  // nothing: for a tap (a recording) where the host has no sound device.
  void UseDummyDriver() { dummy_ = true; }

  bool OpenHost(const AudioFormat& format, std::shared_ptr<SoundMixer> mixer) override {
    mixer_ = std::move(mixer);
    format_ = format;
    const QuietStderr quiet;
    // The dummy driver for this output only: the driver asked for before is asked again
    // by the next output.
    const char* asked = SDL_getenv("SDL_AUDIODRIVER");
    const std::string before = asked ? asked : "";
    if (dummy_) SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    const bool initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (dummy_) {
      if (asked) SDL_setenv("SDL_AUDIODRIVER", before.c_str(), 1);
      else ::unsetenv("SDL_AUDIODRIVER");
    }
    if (!initialised) {
      why_ = SDL_GetError();
      return false;
    }
    subsystem_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = format.rate;
    want.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = std::uint8_t(format.channels);
    want.samples = 1024;
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      why_ = SDL_GetError();
      Stop();
      return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void Stop() override {
    // A device that went away: SDL has gone on calling for frames at the device's pace.
    if (device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED)
      why_ = "the sound device went away during the run";
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }

  // Why the device would not open or was lost; empty while it plays.
  const std::string& why() const { return why_; }

 private:
  static void Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlAudioOutput*>(user);
    const std::size_t frames = std::size_t(len) / std::size_t(self->format_.FrameBytes());
    // A buffer asked for later than one and a half buffers after the last: the output ran dry.
    const auto now = std::chrono::steady_clock::now();
    const auto period = std::chrono::duration<double>(double(frames) / self->format_.rate);
    if (self->called_ && now - self->last_ > 1.5 * period) g_lateBuffers.fetch_add(1);
    self->last_ = now;
    self->called_ = true;
    self->mixer_->Render(stream, frames);
    FeedAudioTap(self->format_, stream, frames);
  }

  std::chrono::steady_clock::time_point last_;
  bool called_ = false;

  std::shared_ptr<SoundMixer> mixer_;
  AudioFormat format_;
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  std::string why_;
  bool dummy_ = false;
};

// The SDL output while it opens, else the music mixed unheard on SDL's dummy driver (for a
// WAV file or a recording, also one started later in the run), else the silent one; either
// way the song keeps its time.
class SdlOrSilentOutput final : public AudioOutput {
 public:
  // `device`: false asks for no sound device at all, only the dummy driver.
  SdlOrSilentOutput(std::shared_ptr<UnheardAudio> unheard, bool device)
      : unheard_(std::move(unheard)), device_(device) {}
  ~SdlOrSilentOutput() override { Stop(); }

  bool Start(const AudioFormat& format, const MixerSettings& mix) override {
    if (device_) {
      if (sdl_.Start(format, mix)) {
        playing_ = &sdl_;
        return true;
      }
      unheard_->Note(sdl_.why());
    }
    // Unheard, but mixed all the same for what takes the sound from the device.
    sdl_.UseDummyDriver();
    if (sdl_.Start(format, mix)) {
      playing_ = &sdl_;
      return true;
    }
    silent_ = MakeSilentAudioOutput(HostAudioClock);
    playing_ = silent_.get();
    return silent_->Start(format, mix);
  }
  bool Load(const std::vector<std::uint8_t>& trackerFile) override { return playing_ && playing_->Load(trackerFile); }
  void Unload() override {
    if (playing_) playing_->Unload();
  }
  std::uint64_t FramesPlayed() const override { return playing_ ? playing_->FramesPlayed() : 0; }
  void Stop() override {
    if (playing_ == &sdl_) {
      sdl_.Stop();
      if (device_ && !sdl_.why().empty()) unheard_->Note(sdl_.why());
    } else if (playing_) {
      playing_->Stop();
    }
    playing_ = nullptr;
  }

 private:
  std::shared_ptr<UnheardAudio> unheard_;
  bool device_;
  SdlAudioOutput sdl_;
  std::unique_ptr<AudioOutput> silent_;
  AudioOutput* playing_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeSdlAudioOutput(std::shared_ptr<UnheardAudio> unheard) {
  return std::make_unique<SdlOrSilentOutput>(std::move(unheard), true);
}

std::unique_ptr<AudioOutput> MakeUnheardAudioOutput() {
  return std::make_unique<SdlOrSilentOutput>(std::make_shared<UnheardAudio>(), false);
}

std::uint64_t SdlAudioLateBuffers() { return g_lateBuffers.load(); }

}  // namespace klv5
