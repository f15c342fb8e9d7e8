// SPDX-License-Identifier: GPL-2.0-or-later
// What still happens when the process dies of a crash (a fault, an abort, an exception
// nobody catches) and cannot end in order: a terminal gets its modes back, the file named
// here is removed. The crash handlers (host_signals.h) run these cleanups.
#pragma once

#include <string_view>

namespace klv5 {

// A cleanup for a process that dies of a crash. It runs inside a signal handler: only
// async-signal-safe calls. Adding the same one twice keeps one; there is room for a few.
using EmergencyCleanup = void (*)();
void AddEmergencyCleanup(EmergencyCleanup cleanup);

// The file at `path` (a name in the current directory as it is now, or a path to another
// one) is removed if the process dies of a crash, until ForgetFileOnCrash.
void RemoveFileOnCrash(std::string_view path);
void ForgetFileOnCrash();

// Runs the cleanups, then removes the file; only the first call does anything.
// Async-signal-safe.
void RunEmergencyCleanups();

}  // namespace klv5
