// SPDX-License-Identifier: GPL-2.0-or-later
// The native reader's mixer as the page's audio worklet calls it: one mixer at a time, in the
// sound card's format; the worklet hands the tracker file in and takes the card's samples out
// (8-bit unsigned or 16-bit signed, interleaved), as the native sound output does.
#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio_outputs/mixer/sound_mixer.h"

namespace {

std::unique_ptr<klv5::SoundMixer> g_mixer;
std::vector<std::uint8_t> g_trackerFile;
std::vector<std::uint8_t> g_samples;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int klv5_mixer_open(int rate, int channels, int bits, int amplification, int surround) {
  if (rate < 4000 || rate > 192000 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return 0;
  g_mixer = std::make_unique<klv5::SoundMixer>(klv5::AudioFormat{rate, channels, bits},
                                               klv5::MixerSettings{amplification, surround != 0});
  return 1;
}

// Room for a tracker file of `bytes` bytes, for klv5_mixer_load.
EMSCRIPTEN_KEEPALIVE std::uint8_t* klv5_mixer_file(int bytes) {
  g_trackerFile.assign(std::size_t(bytes > 0 ? bytes : 0), 0);
  return g_trackerFile.data();
}

EMSCRIPTEN_KEEPALIVE int klv5_mixer_load() {
  const bool ok = g_mixer && g_mixer->Load(g_trackerFile);
  g_trackerFile.clear();
  g_trackerFile.shrink_to_fit();
  return ok ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void klv5_mixer_unload() {
  if (g_mixer) g_mixer->Unload();
}

// `frames` frames of the card's samples; valid until the next call.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* klv5_mixer_render(int frames) {
  if (!g_mixer || frames <= 0) return nullptr;
  g_samples.resize(std::size_t(frames) * std::size_t(g_mixer->format().FrameBytes()));
  g_mixer->Render(g_samples.data(), std::size_t(frames));
  return g_samples.data();
}

}  // extern "C"
