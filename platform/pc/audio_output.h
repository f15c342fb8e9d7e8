// SPDX-License-Identifier: GPL-2.0-or-later
// The sound card's line out: where the kit sends the music it plays. A backend hands one
// over (a host device, a recording in virtual time, a browser's audio) or none; the kit never
// knows which.
#pragma once

#include <cstdint>
#include <vector>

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

// How the mixer renders with these settings, wherever it runs:
// the gain of an amplification level in millibel: level 64 is unity, each doubling adds
// 6 dB (level 128 twice the amplitude, 32 half); -1 is unity;
int AmplificationMillibel(int level);
// and the stereo separation in percent: surround widens the stereo image to twice the
// module's own.
inline int StereoSeparationPercent(const MixerSettings& mix) { return mix.surround ? 200 : 100; }

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Opens the host's side in this format; false when it cannot be opened.
  virtual bool Start(const AudioFormat& format, const MixerSettings& mix) = 0;
  // A tracker file to play from its first position, looping for ever; false when the
  // renderer refuses it.
  virtual bool Load(const std::vector<std::uint8_t>& trackerFile) = 0;
  // Silence from now on.
  virtual void Unload() = 0;
  // Frames played since the module was loaded (0 while none plays).
  virtual std::uint64_t FramesPlayed() const = 0;
  virtual void Stop() = 0;
};

}  // namespace klv5
