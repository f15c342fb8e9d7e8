// SPDX-License-Identifier: GPL-2.0-or-later
// The sound card's output: the mixer that renders the playing module, and the host outputs
// it plays through (SDL audio for the real-time backends, a virtual output recorded as WAV
// for the headless one).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace openmpt {
class module;
}

namespace klv5 {

struct AudioFormat {
  int rate = 44100;
  int channels = 2;  // 1 or 2
  int bits = 16;     // 8 (unsigned) or 16 (signed, host order)
  int FrameBytes() const { return channels * bits / 8; }
};

struct MixerSettings {
  int amplification = -1;  // -1: unity
  bool surround = false;
};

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

// The gain of an amplification level in millibel: level 64 is unity, each doubling adds
// 6 dB (level 128 twice the amplitude, 32 half); -1 is unity.
int AmplificationMillibel(int level);

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Starts pulling frames from the mixer; false when the host output cannot be opened.
  virtual bool Start(const AudioFormat& format, std::shared_ptr<SoundMixer> mixer) = 0;
  virtual void Stop() = 0;
};

// The host output of the installed machine's backend (null when it has none).
std::unique_ptr<AudioOutput> OpenHostAudioOutput();
// Tests: 1 makes the host output available to detection, 0 missing, -1 asks the backend.
void SoundForceHostOutput(int state);
// Buffers the host output asked for late (an underrun), since the program started.
std::uint64_t SoundOutputLateBuffers();

// The 8-bit or 16-bit PCM of a WAV file, header included, for the recorded output.
void WriteWavHeader(std::vector<std::uint8_t>& out, const AudioFormat& format, std::uint32_t dataBytes);

}  // namespace klv5
