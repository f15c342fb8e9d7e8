// SPDX-License-Identifier: GPL-2.0-or-later
// The reader on a pseudo-terminal of 100 x 30 cells of 10 x 20 pixels, for each way of
// drawing (characters, sixel, kitty's protocol): the bytes a second it sends during the
// intro and while it rests in the menu, and the reader's CPU in each, over a link that takes
// everything at once and over one of 100 KB/s. The fixture issue's intro (a grey ramp, from
// retrace 230 to the menu), and the sample issue's run from the start to the menu (its sound
// set-up taken as it stands, the loading screen, its intro).
// Usage: bench_terminal_link [SECONDS]   (default 5 s at rest in the menu)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tests/support/pty_child.h"

using namespace klv5;
using Clock = std::chrono::steady_clock;

namespace {

// CPU seconds the process has used so far (user and system).
double ProcessCpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

struct Result {
  bool ok = false;
  double introSeconds = 0, introBytes = 0, introCpu = 0;
  double restBytes = 0, restCpu = 0;
};

Result Run(bool sample, const std::string& graphics, long bytesPerSecond, double restSeconds) {
  Result result;
  test::TempDir dir("bench-terminal-link");
  std::string error;
  if (sample) {
    std::filesystem::copy(SAMPLE_ISSUE, dir / "issue", std::filesystem::copy_options::recursive);
  } else if (!test::WriteIssue(dir.path().string(), test::FixtureContent(), &error)) {
    return result;
  }
  const std::string menuText = sample ? "Welcome aboard" : "Framed article";
  winsize ws{};
  ws.ws_col = 100;
  ws.ws_row = 30;
  ws.ws_xpixel = 1000;
  ws.ws_ypixel = 600;
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    test::BecomePtyChild(master, slave, dir.path());
    ::setenv("COLORTERM", "truecolor", 1);
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    const std::string option = "--graphics=" + graphics;
    const std::string issue = "--dir=" + (dir / "issue").string();
    if (sample) {
      ::execl(KLV5_READER, "klv5", "--display=terminal", "--audio=none", option.c_str(), issue.c_str(),
              "--keys=Enter*6", static_cast<char*>(nullptr));
    } else {
      ::execl(KLV5_READER, "klv5", "--display=terminal", "--audio=none", option.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  ::close(slave);
  // The intro's first frame comes after the loading screen's at retrace 230.
  const auto start = Clock::now();
  const auto introStart = start + std::chrono::milliseconds(sample ? 0 : 3300);
  std::string output;
  std::size_t atIntro = 0, atMenu = 0;
  double cpuAtIntro = 0, cpuAtMenu = 0;
  Clock::time_point menuTime{};
  auto due = Clock::now();
  std::vector<char> buffer(bytesPerSecond > 0 ? std::size_t(bytesPerSecond / 100) : 65536);
  const auto limit = start + std::chrono::seconds(60);
  while (Clock::now() < limit) {
    const auto now = Clock::now();
    if (atIntro == 0 && now >= introStart && (sample ? !output.empty() : true)) {
      atIntro = output.size();
      cpuAtIntro = ProcessCpu(pid);
    }
    if (atMenu != 0 && now - menuTime >= std::chrono::duration<double>(restSeconds)) break;
    if (bytesPerSecond > 0 && now < due) {
      std::this_thread::sleep_until(due);
      continue;
    }
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 5) <= 0) continue;
    const ssize_t n = ::read(master, buffer.data(), buffer.size());
    if (n <= 0) break;
    if (bytesPerSecond > 0) due = std::max(due, now) + std::chrono::microseconds(n * 1000000 / bytesPerSecond);
    output.append(buffer.data(), std::size_t(n));
    if (atMenu == 0 && atIntro != 0 && output.find(menuText, atIntro) != std::string::npos) {
      atMenu = output.size();
      menuTime = Clock::now();
      cpuAtMenu = ProcessCpu(pid);
      result.introSeconds = std::chrono::duration<double>(menuTime - introStart).count();
    }
  }
  const double cpuAtEnd = ProcessCpu(pid);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ::close(master);
  if (atMenu == 0) return result;
  result.ok = true;
  result.introBytes = double(atMenu - atIntro);
  result.introCpu = cpuAtMenu - cpuAtIntro;
  result.restBytes = double(output.size() - atMenu);
  result.restCpu = cpuAtEnd - cpuAtMenu;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const double rest = argc > 1 ? std::atof(argv[1]) : 5.0;
  std::printf("bench_terminal_link: 100 x 30 cells of 10 x 20 pixels; the intro until the menu, then %.0f s at rest\n",
              rest);
  for (bool sample : {false, true}) {
    std::printf(sample ? "the sample issue, from the start to the menu:\n" : "the fixture issue's intro:\n");
    for (long link : {0L, 100000L}) {
      for (const char* graphics : {"none", "sixel", "kitty"}) {
        const Result r = Run(sample, graphics, link, rest);
        const std::string linkName = link ? "100 KB/s link" : "unlimited link";
        if (!r.ok) {
          std::printf("  %-6s %-15s: the menu did not come\n", graphics, linkName.c_str());
          continue;
        }
        std::printf("  %-6s %-15s: %5.1f s, %8.0f bytes/s, CPU %3.0f%%; menu at rest %6.0f bytes/s, CPU %4.1f%%\n",
                    graphics, linkName.c_str(), r.introSeconds, r.introBytes / r.introSeconds,
                    100 * r.introCpu / r.introSeconds, r.restBytes / rest, 100 * r.restCpu / rest);
      }
    }
  }
  return 0;
}
