// SPDX-License-Identifier: GPL-2.0-or-later
// What the web backend asks of the page it runs in (web_host.js forwards each to the page's
// klv5Host object), and what the page's events leave for the backend to take.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

extern "C" {
void klv5_host_present(const std::uint8_t* rgba, int width, int height);
// The screen as the headless dump writes it, each time its text or colours changed.
void klv5_host_screen_text(const char* dump);
void klv5_host_write(int stream, const char* bytes, int length);
void klv5_host_ended(int exitCode);
void klv5_host_snapshot(const char* name, const std::uint8_t* rgba, int width, int height, const char* text);
// The sound card's format and the mixer's settings (MixerSettings: amplification, surround).
int klv5_host_audio_start(int rate, int channels, int bits, int amplification, int surround);
int klv5_host_audio_load(const std::uint8_t* bytes, int length);
void klv5_host_audio_unload();
double klv5_host_audio_frames_played();
void klv5_host_audio_stop();
void klv5_host_hold_folder(int hold);
}

namespace klv5 {

// One thing the visitor did, as the page reported it.
struct PageEvent {
  enum class Kind { Key, MouseMove, MouseButton } kind = Kind::Key;
  std::uint8_t ascii = 0, scan = 0;  // Key
  int dy = 0, shownHeight = 0;       // MouseMove: pixels over a picture this high
  int button = 0;                    // MouseButton
  bool down = false;
};

// What the page's events leave between two looks of the backend: they come while the
// program waits (its stack put aside), so they only queue up here.
struct PageInput {
  std::deque<PageEvent> events;
  bool closeRequested = false;
};
PageInput& ThePageInput();

}  // namespace klv5
