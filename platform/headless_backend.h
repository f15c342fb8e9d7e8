// SPDX-License-Identifier: GPL-2.0-or-later
// No display: a virtual clock that moves only when the program waits or polls, input from a
// script, snapshots to a dump directory. A run is the same every time and takes as long as
// the program computes, not as long as it waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/headless_script.h"

namespace klv5 {

// The wall clock of a headless run starts at 1995-01-01 00:00:00 UTC.
inline constexpr std::uint32_t kHeadlessEpoch = 788918400;

class HeadlessBackend final : public Backend {
 public:
  // `dumpDir` may be empty when the script takes no snapshots; then no exit snapshot is
  // written either. Host streams default to the process's stdout and stderr.
  HeadlessBackend(HeadlessScript script, std::string dumpDir);

  void SetHostStreams(std::FILE* out, std::FILE* err) {
    out_ = out;
    err_ = err;
  }

  Nanos Now() const override { return now_; }
  std::uint32_t WallClockSeconds() const override { return kHeadlessEpoch + std::uint32_t(now_ / kNsPerSecond); }
  void WaitUntil(Machine& machine, Nanos deadline) override;
  void PollInput(Machine& machine, bool idle) override;
  void BeforeMouseQuery(Machine& machine) override;
  void WaitForKey(Machine& machine) override;
  void SpendTime(Machine& machine, Nanos duration) override;
  void WriteHost(HostStream stream, std::string_view bytes) override;
  void ProgramEnded(Machine& machine, int exitCode) override;

  bool ScriptDone() const { return next_ >= script_.actions.size(); }
  // Writes NAME.png and NAME.txt of the machine's screen now; false (with a message on the
  // error stream) when the dump directory refuses them. NAME.txt is the text dump, and in
  // text modes a last line "cursor COLUMN ROW on|off" with the hardware cursor.
  bool Snapshot(Machine& machine, const std::string& name);

 private:
  // Applies every action due at or before the current time.
  void ApplyDue(Machine& machine);
  // Moves the clock to `t`, applying each action on the way at its own time.
  void AdvanceTo(Machine& machine, Nanos t);
  void Apply(Machine& machine, const ScriptAction& action);
  [[noreturn]] void EndOfScript();

  HeadlessScript script_;
  std::size_t next_ = 0;
  std::string dumpDir_;
  Nanos now_ = 0;
  std::FILE* out_ = stdout;
  std::FILE* err_ = stderr;
};

}  // namespace klv5
