// SPDX-License-Identifier: GPL-2.0-or-later
// For a host tool that runs another program as its child and ends in order when asked:
// the signals that end it (SIGINT, SIGTERM, SIGHUP) and the child's end (SIGCHLD) read from a
// descriptor instead of interrupting, and the child started and stopped.
#pragma once

#include <sys/types.h>

#include <signal.h>

#include <string>
#include <vector>

namespace klv5 {

enum class HostSignal { None, ChildEnded, End };

class HostSignalWatch {
 public:
  // Blocks the signals for the whole process while it lives; the mask is put back after.
  HostSignalWatch();
  ~HostSignalWatch();
  HostSignalWatch(const HostSignalWatch&) = delete;
  HostSignalWatch& operator=(const HostSignalWatch&) = delete;

  // Readable when a signal is waiting.
  int fd() const { return fd_; }
  // The next signal waiting (None when there is none).
  HostSignal Take() const;

  // Starts `program` with `args`, with the signal mask the process had before the watch;
  // -1 when it cannot fork. A program that cannot be run ends with exit code 127 and a line
  // on stderr.
  pid_t Start(const std::string& program, const std::vector<std::string>& args) const;

 private:
  sigset_t set_{}, old_{};
  int fd_ = -1;
};

// Runs `program` with `args` (found by its path, not on PATH) and waits for its end: its exit
// code, or -1 when it could not be started or a signal ended it.
int RunToEnd(const std::string& program, const std::vector<std::string>& args);

// Asks the child to end (SIGTERM) and waits for it; after `patienceMs` it is killed. Nothing
// for a pid of 0 or less.
void StopChild(pid_t pid, int patienceMs = 2000);

}  // namespace klv5
