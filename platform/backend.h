// SPDX-License-Identifier: GPL-2.0-or-later
// What shows the emulated PC and feeds it time and input: a window, a terminal, or nothing
// (headless). A backend knows the machine, never the program that runs on it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/retrace_clock.h"

namespace klv5 {

class Machine;

enum class HostStream { Stdout, Stderr };

class Backend {
 public:
  virtual ~Backend() = default;

  // Machine time since power-on.
  virtual Nanos Now() const = 0;
  // Wall-clock seconds, for the program's clock.
  virtual std::uint32_t WallClockSeconds() const = 0;

  // The program waits until `deadline`: returns when Now() >= deadline, having taken host
  // input and shown frames on the way. Must not spin the host CPU.
  virtual void WaitUntil(Machine& machine, Nanos deadline) = 0;

  // The program looked for a key and found none. `idle` says that it has changed nothing
  // since its last such look, so the backend may sleep until the next retrace or host event.
  virtual void PollInput(Machine& machine, bool idle) = 0;

  // The program reads the mouse: a chance to take input that is due, without waiting.
  virtual void BeforeMouseQuery(Machine& machine) = 0;

  // The program waits for a key: returns once the keyboard buffer holds one.
  virtual void WaitForKey(Machine& machine) = 0;

  // The program did something that takes a known time on a PC (a port read): a virtual
  // clock moves on by it; a real one has moved already.
  virtual void SpendTime(Machine& machine, Nanos duration) = 0;

  // What the program writes to its standard output or error, for the host's streams.
  virtual void WriteHost(HostStream stream, std::string_view bytes) = 0;

  // The program has ended with this exit code (the screen shows what it left).
  virtual void ProgramEnded(Machine& machine, int exitCode) = 0;
};

}  // namespace klv5
