// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/audio_outputs/sdl/audio_tap.h"

#include <mutex>

namespace klv5 {
namespace {

// Keeps the tap behind one mutex. FeedAudioTap holds it throughout Take, so SetAudioTap waits for
// a running Take to end, and Take must not call back into these functions.
std::mutex g_tapMutex;
AudioTap* g_tap = nullptr;

}  // namespace

void SetAudioTap(AudioTap* tap) {
  std::lock_guard<std::mutex> lock(g_tapMutex);
  g_tap = tap;
}

bool AudioTapSet() {
  std::lock_guard<std::mutex> lock(g_tapMutex);
  return g_tap != nullptr;
}

void FeedAudioTap(const AudioFormat& format, const std::uint8_t* data, std::size_t frames) {
  std::lock_guard<std::mutex> lock(g_tapMutex);
  if (g_tap) g_tap->Take(format, data, frames);
}

}  // namespace klv5
