// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/host_child_process.h"

#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace klv5 {

// Turns signals into data that a program can read when it is ready. The constructor saves the old
// mask and blocks the signals before opening the descriptor, since an unblocked signal would still
// take its usual action; the destructor restores that mask. Start forks a child under the saved
// mask, while RunToEnd and StopChild need no watch.
HostSignalWatch::HostSignalWatch() {
  sigemptyset(&set_);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&set_, s);
  ::sigprocmask(SIG_BLOCK, &set_, &old_);
  fd_ = ::signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
}

HostSignalWatch::~HostSignalWatch() {
  if (fd_ >= 0) ::close(fd_);
  ::sigprocmask(SIG_SETMASK, &old_, nullptr);
}

HostSignal HostSignalWatch::Take() const {
  signalfd_siginfo info{};
  if (::read(fd_, &info, sizeof info) != ssize_t(sizeof info)) return HostSignal::None;
  // Pending signals of one kind merge, so two children ending close together may give a single
  // ChildEnded.
  return info.ssi_signo == SIGCHLD ? HostSignal::ChildEnded : HostSignal::End;
}

pid_t HostSignalWatch::Start(const std::string& program, const std::vector<std::string>& args) const {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  // Only the child goes on. A blocked mask survives execv, so without restoring it StopChild's
  // SIGTERM could stay pending in the new program.
  if (pid != 0) return pid;
  ::sigprocmask(SIG_SETMASK, &old_, nullptr);
  ::execv(program.c_str(), argv.data());
  std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(errno));
  ::_exit(127);
}

int RunToEnd(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void StopChild(pid_t pid, int patienceMs) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  // The default 2000 ms allows 200 checks, 10 ms apart; the one that returns `pid` also reaps the
  // child.
  for (int waited = 0; waited < patienceMs; waited += 10) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace klv5
