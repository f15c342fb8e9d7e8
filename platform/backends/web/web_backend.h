// SPDX-License-Identifier: GPL-2.0-or-later
// The PC in a web page: the program's waits hand the browser its turn (the build's Asyncify
// puts the program's stack aside meanwhile), frames go to the page's canvas, and the page's
// key, mouse and touch events come back through a queue. The host's clock paces the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/backend.h"
#include "platform/pc/screen_watch.h"
#include "platform/render/frame_image.h"

namespace klv5 {

class WebBackend final : public Backend {
 public:
  WebBackend();

  Nanos Now() const override;
  std::uint32_t WallClockSeconds() const override;
  void WaitUntil(Machine& machine, Nanos deadline) override;
  void PollInput(Machine& machine, bool idle) override;
  void BeforeMouseQuery(Machine& machine) override;
  void WaitForKey(Machine& machine) override;
  void SpendTime(Machine& machine, Nanos duration) override;
  void WriteHost(HostStream stream, std::string_view bytes) override;
  void ProgramEnded(Machine& machine, int exitCode) override;
  std::unique_ptr<AudioOutput> OpenAudioOutput() override;
  void HoldSharedFolder(Machine& machine, bool hold) override;
  BackendStats Stats() const override { return stats_; }

 private:
  // Hands the page the screen when it changed since the page last got it, at most once a
  // retrace (the page draws the latest at its own refresh).
  void Present(Machine& machine, bool force = false);
  // Hands the page the screen's text (the headless dump) when it differs from what the page
  // has: the page keeps a text version of the screen for screen readers.
  void ShareText(const VgaState& vga);
  // Takes what the page's events queued.
  void TakeEvents(Machine& machine);
  // Gives the browser its turn until `deadline` (the host clock), taking the events that
  // came meanwhile.
  void SleepUntil(Machine& machine, Nanos deadline);
  // Gives the browser a turn when the program has not waited for a while: a program busy
  // with polls still lets the page's events in and its frames out.
  void YieldWhenBusy(Machine& machine);

  double startMs_ = 0;
  Nanos lastYieldAt_ = 0;
  Nanos nextPresentAt_ = 0;
  ScreenWatch watch_;
  FrameImage image_;
  std::vector<std::uint8_t> rgba_;
  std::string sharedText_;
  BackendStats stats_;
};

}  // namespace klv5
