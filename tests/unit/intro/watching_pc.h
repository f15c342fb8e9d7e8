// SPDX-License-Identifier: GPL-2.0-or-later
// A machine on the virtual clock whose backend lets a test look in at every wait and every
// keyboard poll: to see a fade between its steps, or to press a key at an exact poll.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/backends/headless/headless_backend.h"
#include "platform/dos/pc.h"
#include "platform/pc/machine.h"
#include "platform/sound_kit/sound_kit.h"

namespace klv5::test {

class WatchingBackend final : public Backend {
 public:
  explicit WatchingBackend(const std::string& script) {
    std::string error;
    auto parsed = ParseHeadlessScript(script, &error);
    inner_ = std::make_unique<HeadlessBackend>(parsed ? std::move(*parsed) : HeadlessScript{}, "");
  }

  // Called before each wait, with its deadline.
  std::function<void(Machine&, Nanos)> onWait;
  // Called at each poll that found no key waiting, with the polls counted from 0.
  std::function<void(Machine&, int)> onPoll;
  // Called when the program has ended, with its exit code.
  std::function<void(Machine&, int)> onEnd;

  HeadlessBackend& inner() { return *inner_; }
  int polls() const { return polls_; }

  Nanos Now() const override { return inner_->Now(); }
  std::uint32_t WallClockSeconds() const override { return inner_->WallClockSeconds(); }
  void WaitUntil(Machine& machine, Nanos deadline) override {
    if (onWait) onWait(machine, deadline);
    inner_->WaitUntil(machine, deadline);
  }
  void PollInput(Machine& machine, bool idle) override {
    if (onPoll) onPoll(machine, polls_);
    ++polls_;
    if (!machine.KeyPending()) inner_->PollInput(machine, idle);
  }
  void BeforeMouseQuery(Machine& machine) override { inner_->BeforeMouseQuery(machine); }
  void WaitForKey(Machine& machine) override { inner_->WaitForKey(machine); }
  void SpendTime(Machine& machine, Nanos duration) override { inner_->SpendTime(machine, duration); }
  void WriteHost(HostStream stream, std::string_view bytes) override {
    (stream == HostStream::Stdout ? out : err) += bytes;
  }
  void ProgramEnded(Machine& machine, int exitCode) override {
    if (onEnd) onEnd(machine, exitCode);
  }

  std::string out, err;  // what the program wrote to its host streams

 private:
  std::unique_ptr<HeadlessBackend> inner_;
  int polls_ = 0;
};

// The machine with that backend, installed for the services while it lives; like VirtualPc
// it resets the sound kit when it comes and before it goes.
class WatchingPc {
 public:
  explicit WatchingPc(const std::string& script = "wait 600\n")
      : backend_(script), machine_(std::make_unique<Machine>(backend_)) {
    InstallMachine(machine_.get());
    SoundKitReset();
  }
  ~WatchingPc() {
    SoundKitReset();
    InstallMachine(nullptr);
  }

  WatchingBackend& backend() { return backend_; }
  Machine& machine() { return *machine_; }
  VgaState& vga() { return machine_->vga(); }
  Nanos now() const { return backend_.Now(); }

 private:
  WatchingBackend backend_;
  std::unique_ptr<Machine> machine_;
};

}  // namespace klv5::test
