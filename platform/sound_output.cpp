// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sound_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

#include "platform/headless_backend.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/realtime_backend.h"
#include "platform/sound_kit.h"

namespace klv5 {

// Renders a tracker module to PCM with libopenmpt and sends it either to SDL audio or to a WAV
// file paced by the headless backend's virtual time. OpenHostAudioOutput picks the output from the
// installed backend; Start hands it a shared mixer, and from then on the output pulls frames
// through SoundMixer::Render. The mixer's mutex guards the module, which one thread may replace
// while another renders. The file also shares a test override, consulted when an output is chosen,
// and a count of late SDL buffers.
int AmplificationMillibel(int level) {
  if (level <= 0) return 0;
  return int(std::lround(2000.0 * std::log10(level / 64.0)));
}

SoundMixer::SoundMixer(AudioFormat format, MixerSettings settings) : format_(format), settings_(settings) {}
SoundMixer::~SoundMixer() = default;

// The module is built and configured before the lock is taken, so parsing doesn't hold up Render.
// A refused file returns before the swap, and the module already loaded keeps playing.
bool SoundMixer::Load(const std::vector<std::uint8_t>& trackerFile) {
  std::unique_ptr<openmpt::module> module;
  try {
    std::ostringstream log;
    module = std::make_unique<openmpt::module>(trackerFile.data(), trackerFile.size(), log);
    module->set_repeat_count(-1);
    module->ctl_set_integer("dither", 0);
    module->set_render_param(openmpt::module::RENDER_MASTERGAIN_MILLIBEL, AmplificationMillibel(settings_.amplification));
    // Surround widens the stereo image to twice the module's own separation.
    module->set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, settings_.surround ? 200 : 100);
  } catch (const std::exception&) {
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  module_ = std::move(module);
  played_ = 0;
  return true;
}

void SoundMixer::Unload() {
  // Declared outside the locked block so that the module is destroyed after the mutex is released;
  // Render waits only for the pointer move.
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
  // Zeroing first means that whatever the module doesn't fill, after a short read, an exception or
  // with no module, comes out as silence.
  scratch_.assign(samples, 0);
  if (module_) {
    std::size_t done = 0;
    try {
      while (done < frames) {
        const std::size_t want = frames - done;
        const std::size_t got =
            format_.channels == 2
                ? module_->read_interleaved_stereo(format_.rate, want, scratch_.data() + done * 2)
                : module_->read(format_.rate, want, scratch_.data() + done);
        // A read of 0 frames would otherwise repeat for ever, since done would stop growing.
        if (got == 0) break;
        done += got;
      }
    } catch (const std::exception&) {
    }
    // Counts the frames asked for, including those left silent by a short read.
    played_ += frames;
  }
  if (format_.bits == 16) {
    std::memcpy(out, scratch_.data(), samples * 2);
  } else {
    // 8-bit cards get 8-bit samples: the top byte, unsigned.
    for (std::size_t i = 0; i < samples; ++i) out[i] = std::uint8_t((scratch_[i] >> 8) + 128);
  }
}

// Appends 44 bytes, with numbers little-endian whatever the host's order. The RIFF size is 36 +
// dataBytes because it leaves out the first 8 bytes. Stereo 16-bit at 44100 Hz gives 4 bytes a
// frame and 176400 bytes a second.
void WriteWavHeader(std::vector<std::uint8_t>& out, const AudioFormat& f, std::uint32_t dataBytes) {
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
  };
  auto put16 = [&](std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
  };
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  put32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  put32(16);
  put16(1);
  put16(std::uint16_t(f.channels));
  put32(std::uint32_t(f.rate));
  put32(std::uint32_t(f.rate * f.FrameBytes()));
  put16(std::uint16_t(f.FrameBytes()));
  put16(std::uint16_t(f.bits));
  tag("data");
  put32(dataBytes);
}

namespace {

int g_forced = -1;
// Atomic because SDL's audio thread raises it while other threads may read it.
std::atomic<std::uint64_t> g_lateBuffers{0};

// The headless backend's output: renders each span of virtual time the clock moves over,
// into the WAV file of --audio-out when there is one.
class HeadlessAudioOutput final : public AudioOutput, public AudioSink {
 public:
  explicit HeadlessAudioOutput(HeadlessBackend& backend) : backend_(backend) {}
  ~HeadlessAudioOutput() override { Stop(); }

  // Without a path this succeeds with no file and no sink attached, so nothing is recorded.
  bool Start(const AudioFormat& format, std::shared_ptr<SoundMixer> mixer) override {
    format_ = format;
    mixer_ = std::move(mixer);
    const std::string& path = backend_.audioOut();
    if (!path.empty()) {
      file_ = std::fopen(path.c_str(), "wb");
      if (!file_) return false;
      std::vector<std::uint8_t> header;
      // The data length isn't known yet; Stop writes the header again with the real one.
      WriteWavHeader(header, format_, 0);
      if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
        std::fclose(file_);
        file_ = nullptr;
        return false;
      }
      backend_.AttachAudioSink(this);
      attached_ = true;
    }
    return true;
  }

  // Detaches the sink before the file closes. The cleared flag and pointer make a second call,
  // such as the destructor's, do nothing.
  void Stop() override {
    if (attached_) backend_.AttachAudioSink(nullptr);
    attached_ = false;
    if (file_) {
      std::vector<std::uint8_t> header;
      WriteWavHeader(header, format_, std::uint32_t(bytes_));
      std::fseek(file_, 0, SEEK_SET);
      std::fwrite(header.data(), 1, header.size(), file_);
      std::fclose(file_);
      file_ = nullptr;
    }
  }

  void Render(Nanos from, Nanos to) override {
    if (!file_) return;
    // Subtracting two absolute positions keeps rounding from adding up. At 44100 Hz the first
    // millisecond gives 44 frames and the tenth 441 - 396 = 45, so ten make exactly 441.
    const auto frameAt = [&](Nanos t) { return std::uint64_t(t / 1000) * std::uint64_t(format_.rate) / 1000000u; };
    std::uint64_t frames = frameAt(to) - frameAt(from);
    std::vector<std::uint8_t> buffer;
    while (frames > 0) {
      // Long spans go out in pieces: 10000 frames become 4096, 4096 and 1808.
      const std::size_t n = std::size_t(std::min<std::uint64_t>(frames, 4096));
      buffer.resize(n * std::size_t(format_.FrameBytes()));
      mixer_->Render(buffer.data(), n);
      std::fwrite(buffer.data(), 1, buffer.size(), file_);
      bytes_ += buffer.size();
      frames -= n;
    }
  }

 private:
  HeadlessBackend& backend_;
  AudioFormat format_;
  std::shared_ptr<SoundMixer> mixer_;
  std::FILE* file_ = nullptr;
  std::uint64_t bytes_ = 0;
  bool attached_ = false;
};

// While SDL looks for an audio device, the sound libraries below it (ALSA above all) print
// their complaints about missing devices on standard error, which in a terminal lands on
// the PC's screen. Standard error is /dev/null for that moment.
class QuietStderr {
 public:
  QuietStderr() {
    // Text already buffered must reach the real standard error before descriptor 2 is redirected.
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Redirects only when the old descriptor was saved, as it could not be restored otherwise.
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
class SdlAudioOutput final : public AudioOutput {
 public:
  ~SdlAudioOutput() override { Stop(); }

  bool Start(const AudioFormat& format, std::shared_ptr<SoundMixer> mixer) override {
    // Both members are set before the device opens, because the callback reads them on SDL's
    // thread.
    mixer_ = std::move(mixer);
    format_ = format;
    const QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = format.rate;
    want.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = std::uint8_t(format.channels);
    want.samples = 1024;
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = this;
    // The last 0 allows no format changes: SDL converts to the device's own format itself, so the
    // callback's buffers match format_.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      Stop();
      return false;
    }
    // SDL opens devices paused; the callback starts running here.
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void Stop() override {
    // The device closes before its subsystem quits, which also ends the callbacks that use this
    // object and its mixer.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }

 private:
  static void Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlAudioOutput*>(user);
    const std::size_t frames = std::size_t(len) / std::size_t(self->format_.FrameBytes());
    // A buffer asked for later than one and a half buffers after the last: the output ran dry.
    const auto now = std::chrono::steady_clock::now();
    const auto period = std::chrono::duration<double>(double(frames) / self->format_.rate);
    // For 1024 frames at 44100 Hz the period is about 23.2 ms, so a gap over 34.8 ms counts. The
    // first call is skipped because last_ holds no time yet.
    if (self->called_ && now - self->last_ > 1.5 * period) g_lateBuffers.fetch_add(1);
    self->last_ = now;
    self->called_ = true;
    self->mixer_->Render(stream, frames);
  }

  std::chrono::steady_clock::time_point last_;
  bool called_ = false;

  std::shared_ptr<SoundMixer> mixer_;
  AudioFormat format_;
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
};

// Whether SDL finds a real audio output on this host (asked once).
bool SdlOutputAvailable() {
  static const bool available = [] {
    const QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    const char* driver = SDL_GetCurrentAudioDriver();
    // The dummy and disk drivers open without any sound hardware, so they don't count as real
    // outputs.
    bool ok = driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0;
    if (ok) {
      SDL_AudioSpec want{}, have{};
      want.freq = 44100;
      want.format = AUDIO_S16SYS;
      want.channels = 2;
      want.samples = 1024;
      // A driver can load with no usable device behind it, hence the trial opening. The device is
      // never unpaused.
      const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      ok = dev != 0;
      if (dev) SDL_CloseAudioDevice(dev);
    }
    // Balances the successful init above; SDL counts these, so an output already playing keeps its
    // subsystem.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return ok;
  }();
  return available;
}

// The kit runs on the installed machine.
Backend* InstalledBackend() { return &ThePc().backend(); }

}  // namespace

void SoundForceHostOutput(int state) { g_forced = state; }

std::uint64_t SoundOutputLateBuffers() { return g_lateBuffers.load(); }

bool SoundHostOutputAvailable() {
  if (g_forced >= 0) return g_forced == 1;
  Backend* backend = InstalledBackend();
  if (!backend) return false;
  // The headless backend counts as available without asking SDL, even when no recording path is
  // set.
  if (dynamic_cast<HeadlessBackend*>(backend)) return true;
  if (dynamic_cast<RealtimeBackend*>(backend)) return SdlOutputAvailable();
  return false;
}

std::unique_ptr<AudioOutput> OpenHostAudioOutput() {
  // Only 0 matters here: a forced 1 still needs a suitable backend, just as -1 does.
  if (g_forced == 0) return nullptr;
  Backend* backend = InstalledBackend();
  if (!backend) return nullptr;
  if (auto* headless = dynamic_cast<HeadlessBackend*>(backend)) return std::make_unique<HeadlessAudioOutput>(*headless);
  if (dynamic_cast<RealtimeBackend*>(backend)) return std::make_unique<SdlAudioOutput>();
  return nullptr;
}

}  // namespace klv5
