// SPDX-License-Identifier: GPL-2.0-or-later
// What the host's signals do to a run.
//
// - Termination signals (every signal whose default action ends the process and that can be
//   caught, the crash signals aside: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM,
//   SIGUSR1 and the others) are noted, and the run ends in order at the next wait or poll
//   with exit code 128 + the signal number: the exit hooks run, the backend gives the
//   screen back.
// - SIGXFSZ (a file-size limit) is ignored: the write that crosses the limit fails, and the
//   program reports it as it reports a full disk.
// - Crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) and
//   std::terminate cannot end in order. The emergency cleanups of crash_cleanup.h run, then
//   the signal goes on to the handler there was before (the default action: the process
//   dies of it).
#pragma once

#include <signal.h>

namespace klv5 {

// Installs all of the above. Called once before the run starts.
void InstallSignalHandlers();

// The termination signal noted first, or 0.
int PendingTerminationSignal();

// Adds the termination signals to `set`, for a backend that lets them in only while it
// sleeps.
void AddTerminationSignals(sigset_t& set);

// Installs the crash handlers alone (a backend that needs them before the run does); nothing
// happens the second time.
void InstallCrashHandlers();

}  // namespace klv5
