// SPDX-License-Identifier: GPL-2.0-or-later
// The headless backend's outputs in the browser: each snapshot goes to the page, which hands
// it to whoever drives the page; the sound card plays into nothing.
#include "platform/audio_outputs/headless/headless_audio_output.h"
#include "platform/backends/headless/headless_snapshot.h"
#include "platform/backends/web/web_audio_output.h"
#include "platform/backends/web/web_frame.h"
#include "platform/backends/web/web_host.h"

namespace klv5 {

bool WriteSnapshot(const std::string& /*dumpDir*/, const std::string& name, const FrameImage& frame,
                   const std::string& text, std::string* /*error*/) {
  std::vector<std::uint8_t> rgba;
  FrameToRgba(frame, rgba);
  klv5_host_snapshot(name.c_str(), rgba.data(), frame.width, frame.height, text.c_str());
  return true;
}

std::unique_ptr<AudioOutput> MakeHeadlessAudioOutput(VirtualTimeAudio& /*clock*/) { return MakeSilentWebAudioOutput(); }

}  // namespace klv5
