// SPDX-License-Identifier: GPL-2.0-or-later
// A child just forked, made into a program as a shell in a terminal starts it: in a session
// of its own with the pseudo-terminal's slave as its controlling terminal and its standard
// streams, in `dir`, with no core file, every signal unblocked at its default action, and
// TERM an xterm's.
#pragma once

#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace klv5::test {

// Ends the child with exit code 126 when `dir` cannot be entered.
inline void BecomePtyChild(int master, int slave, const std::filesystem::path& dir) {
  ::setsid();
  ::ioctl(slave, TIOCSCTTY, 0);
  for (int fd = 0; fd <= 2; ++fd) ::dup2(slave, fd);
  ::close(master);
  ::close(slave);
  if (::chdir(dir.c_str()) != 0) ::_exit(126);
  rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
  ::setenv("TERM", "xterm-256color", 1);
}

}  // namespace klv5::test
