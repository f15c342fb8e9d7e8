// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/realtime/realtime_backend.h"

#include <time.h>

#include <algorithm>
#include <ctime>

#include "platform/audio/sdl_audio_output.h"
#include "platform/audio/silent_audio_output.h"
#include "platform/pc/machine.h"

namespace klv5 {

RealtimeBackend::RealtimeBackend()
    : start_(std::chrono::steady_clock::now()), unheard_(std::make_shared<UnheardAudio>()) {}

Nanos RealtimeBackend::Now() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count() +
         skipped_;
}

std::uint32_t RealtimeBackend::WallClockSeconds() const { return std::uint32_t(std::time(nullptr)); }

void RealtimeBackend::SleepUntil(Nanos deadline) const {
  const auto target = start_ + std::chrono::nanoseconds(deadline - skipped_);
  const auto since = target.time_since_epoch();
  timespec ts{};
  ts.tv_sec = time_t(std::chrono::duration_cast<std::chrono::seconds>(since).count());
  ts.tv_nsec = long((since - std::chrono::seconds(ts.tv_sec)).count());
  // steady_clock is CLOCK_MONOTONIC on Linux; EINTR (a signal) returns early, as wanted.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

void RealtimeBackend::TakeHostEvents(Machine& /*machine*/, Nanos deadline) {
  if (deadline > Now()) SleepUntil(deadline);
}

void RealtimeBackend::Present(Machine& /*machine*/) {}

void RealtimeBackend::WaitUntil(Machine& machine, Nanos deadline) {
  if (skipping_) {
    if (const Nanos now = Now(); deadline > now) skipped_ += deadline - now;
    TakeHostEvents(machine, 0);
    machine.CheckCancel();
    return;
  }
  Present(machine);
  while (Now() < deadline) {
    TakeHostEvents(machine, deadline);
    machine.CheckCancel();
  }
}

void RealtimeBackend::PollInput(Machine& machine, bool idle) {
  if (idle) skipping_ = false;
  Present(machine);
  TakeHostEvents(machine, idle ? NextRetraceStart(Now()) : 0);
}

void RealtimeBackend::BeforeMouseQuery(Machine& machine) { TakeHostEvents(machine, 0); }

void RealtimeBackend::WaitForKey(Machine& machine) {
  skipping_ = false;
  while (!machine.KeyPending()) {
    Present(machine);
    TakeHostEvents(machine, NextRetraceStart(Now()));
    machine.CheckCancel();
  }
}

void RealtimeBackend::SpendTime(Machine& /*machine*/, Nanos /*duration*/) {}

void RealtimeBackend::WriteHost(HostStream stream, std::string_view bytes) {
  std::FILE* f = stream == HostStream::Stdout ? stdout : stderr;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fflush(f);
}

void RealtimeBackend::ProgramEnded(Machine& machine, int /*exitCode*/) { Present(machine); }

std::unique_ptr<AudioOutput> RealtimeBackend::OpenAudioOutput() {
  if (!hostAudio_) return MakeSilentAudioOutput(HostAudioClock);
  return MakeSdlAudioOutput(unheard_);
}

std::string RealtimeBackend::AudioOutputMissing() const { return unheard_->reason(); }

BackendStats RealtimeBackend::Stats() const {
  BackendStats stats;
  stats.lateAudioBuffers = SdlAudioLateBuffers();
  return stats;
}

}  // namespace klv5
