// SPDX-License-Identifier: GPL-2.0-or-later
// The base of the backends that run on the host's own clock: waits sleep until their
// moment, an idle poll sleeps until the next retrace, and nothing spins. Subclasses take
// host events and show frames; this class alone has neither (benchmarks use it).
#pragma once

#include <chrono>
#include <cstdio>

#include "platform/pc/backend.h"

namespace klv5 {

class RealtimeBackend : public Backend {
 public:
  RealtimeBackend();

  Nanos Now() const override;
  std::uint32_t WallClockSeconds() const override;
  void WaitUntil(Machine& machine, Nanos deadline) override;
  void PollInput(Machine& machine, bool idle) override;
  void BeforeMouseQuery(Machine& machine) override;
  void WaitForKey(Machine& machine) override;
  void SpendTime(Machine& machine, Nanos duration) override;
  void WriteHost(HostStream stream, std::string_view bytes) override;
  void ProgramEnded(Machine& machine, int exitCode) override;
  // The host's sound device through SDL audio.
  bool HasAudioOutput() override;
  std::unique_ptr<AudioOutput> OpenAudioOutput() override;
  BackendStats Stats() const override;

 protected:
  // Takes the host events that are there, waiting for them until `deadline` at the latest
  // (a deadline in the past: only those already there). The base has none and sleeps.
  virtual void TakeHostEvents(Machine& machine, Nanos deadline);
  // Shows the machine's screen if it changed since it was last shown. The base shows nothing.
  virtual void Present(Machine& machine);

  // Sleeps until `deadline` on the host's monotonic clock, or until a signal arrives.
  void SleepUntil(Nanos deadline) const;

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace klv5
