// SPDX-License-Identifier: GPL-2.0-or-later
// How a run ends: the program calls ExitProgram, the platform ends it on a close, a signal
// or the end of a headless script. All of them unwind to the runner as a ProgramExit.
#pragma once

namespace klv5 {

enum class ExitKind {
  Program,      // the program's own exit, with its exit code
  Cancelled,    // the window was closed or a signal arrived: the run ends in order
  ScriptEnded,  // a headless script ran out while the program still wanted input
};

struct ProgramExit {
  int code = 0;
  ExitKind kind = ExitKind::Program;
};

// Ends the program with the exit code, as DOS's exit() would.
[[noreturn]] void ExitProgram(int code);

}  // namespace klv5
