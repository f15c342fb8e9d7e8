// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/waiting.h"

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace klv5::test {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds ceiling, std::chrono::milliseconds every) {
  const auto until = std::chrono::steady_clock::now() + ceiling;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return done();
    std::this_thread::sleep_for(every);
  }
  return true;
}

char ProcessState(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold blanks and parentheses itself: the state follows the
  // last closing one.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return '\0';
  return stat[close + 2];
}

long BlockingSystemCall(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  if (!(in >> first)) return -2;
  if (first == "running") return -1;
  try {
    return std::stol(first);
  } catch (...) { return -2; }
}

bool SignalPending(int pid, int sig) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  const unsigned long long bit = 1ull << (sig - 1);
  bool pending = false;
  for (std::string line; std::getline(in, line);) {
    // SigPnd: pending for the main thread; ShdPnd: for the process as a whole.
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
      pending = pending || (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
    }
  }
  return pending;
}

}  // namespace klv5::test
