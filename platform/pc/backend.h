// SPDX-License-Identifier: GPL-2.0-or-later
// What shows the emulated PC and feeds it time and input: a window, a terminal, or nothing
// (headless). A backend knows the machine, never the program that runs on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/audio_output.h"
#include "platform/pc/retrace_clock.h"

namespace klv5 {

class Machine;

enum class HostStream { Stdout, Stderr };

// What a backend has measured while it ran, for the benchmarks; a backend fills in what it
// has.
struct BackendStats {
  long presents = 0;          // frames put on screen
  double presentMsTotal = 0;  // time spent rendering, uploading and presenting them
  double presentMsMax = 0;
  int refreshHz = 0;     // the display refresh that presents are paced to
  std::string renderer;  // the graphics renderer in use
  // For each key that changed the screen: milliseconds from taking its event to the end of
  // the present that showed the change (the first 10,000 keys).
  std::vector<double> keyToPresentMs;
  std::uint64_t lateAudioBuffers = 0;  // buffers the host's sound device asked for late
};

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
  // A diagnostic for the host's standard error that the PC's screen does not show.
  virtual void WriteDiagnostic(std::string_view bytes) { WriteHost(HostStream::Stderr, bytes); }

  // The program has ended with this exit code (the screen shows what it left).
  virtual void ProgramEnded(Machine& machine, int exitCode) = 0;

  // The host's side of the sound card: a fresh one to start, or none (a backend without
  // sound keeps the default).
  virtual std::unique_ptr<AudioOutput> OpenAudioOutput() { return nullptr; }
  // From `true` to `false` the program claims a name in the folder that another run
  // on the same folder may claim at the same moment (a saved article's), and writes the file:
  // meanwhile the backend keeps the others out, and the folder shows what they wrote before.
  // A folder of the host's own needs nothing here: its exclusive create decides.
  virtual void HoldSharedFolder(Machine& /*machine*/, bool /*hold*/) {}
  // Why the music of the run was not heard (the host's side would not open, or went away),
  // for a line once the screen is handed back; empty when there is nothing to say.
  virtual std::string AudioOutputMissing() const { return {}; }

  virtual BackendStats Stats() const { return {}; }

  // From now until the program first waits for input, waits pass at once: the clock jumps to
  // their end. A backend on virtual time has nothing to skip.
  virtual void SkipWaitsUntilInput() {}
};

}  // namespace klv5
