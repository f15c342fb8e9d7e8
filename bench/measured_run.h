// SPDX-License-Identifier: GPL-2.0-or-later
// A program run to its end with its output thrown away: its exit code, the most memory it held
// (the kernel's own count of the child, in KiB) and its wall time.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace klv5::bench {

struct MeasuredRun {
  int status = -1;  // 128 + the signal that ended it
  long maxRssKiB = 0;
  double seconds = 0;
};

// `args[0]` is the program's path.
inline MeasuredRun RunMeasured(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // The child's output goes nowhere; without /dev/null it is left as it is.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
      close(null);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  MeasuredRun run;
  rusage usage{};
  int status = 0;
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.maxRssKiB = usage.ru_maxrss;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

}  // namespace klv5::bench
