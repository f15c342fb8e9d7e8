// SPDX-License-Identifier: GPL-2.0-or-later
// Waiting in a test for what another process or thread does: a condition polled until it
// holds, under a ceiling that only a program that is stuck reaches, however slow or busy the
// machine. A wait whose event comes costs no more than the event's own time.
#pragma once

#include <chrono>
#include <functional>

namespace klv5::test {

// The ceiling of a wait for another process: enough for a machine of two cores that another
// program keeps busy.
inline constexpr std::chrono::milliseconds kPatience{60000};

// Polls `done` every `every` until it holds (true) or `ceiling` has passed (false, after one
// last look).
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds ceiling = kPatience,
               std::chrono::milliseconds every = std::chrono::milliseconds(10));

// The state letter of process `pid` in /proc (R running, S sleeping, T stopped, Z ended but
// not waited for ...), or '\0' when it has none.
char ProcessState(int pid);

// The number of the system call that thread or process `pid` is blocked in now, -1 when it
// runs or is in none, -2 when the kernel does not say.
long BlockingSystemCall(int pid);

// True while signal `sig` is pending for process `pid`, sent but not yet taken.
bool SignalPending(int pid, int sig);

}  // namespace klv5::test
