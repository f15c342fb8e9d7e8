// SPDX-License-Identifier: GPL-2.0-or-later
// The window backend under a private X server (Xvfb):
//  1. the CPU the reader uses resting in its first menu (target: under 1 % of one core), and
//     that of a keyboard-and-mouse poll loop resting in a window;
//  2. the time from taking a key's event to the end of the present that shows its effect,
//     for a program that reads keys and for one that polls (target: one refresh + 5 ms);
//  3. what a present costs when every frame changes (text at 720x400, mode 13h).
// Usage: bench_window [SECONDS]   (default 20 s of rest)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/desktop/display_geometry.h"
#include "platform/backends/window/window_backend.h"
#include "platform/dos/pc.h"
#include "platform/launch/run_program.h"
#include "platform/pc/machine.h"
#include "platform/render/png_writer.h"
#include "services/mouse.h"
#include "services/put_string.h"
#include "services/retrace.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tests/support/x_session.h"

using namespace klv5;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// CPU seconds a process has used so far, from /proc.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

void RestingReader(test::XSession& x, double restSeconds) {
  test::TempDir expected("bench-expected"), dir("bench-window");
  std::string error;
  if (!test::WriteIssue(expected.path().string(), test::FixtureContent(), &error) ||
      !test::WriteIssue(dir.path().string(), test::FixtureContent(), &error)) {
    std::printf("bench_window: cannot write the fixture issue: %s\n", error.c_str());
    return;
  }
  std::ofstream(expected / "script.txt") << "wait 5\nsnap menu\nkey Esc\n";
  test::RunProcess(KLV5_READER,
                   {"/novga", "--display=headless", "--script=" + (expected / "script.txt").string(),
                    "--dump-dir=" + (expected / "dump").string()},
                   expected.path());
  FrameImage menu;
  if (!ReadPng((expected / "dump" / "menu.png").string(), menu, &error)) {
    std::printf("bench_window: no menu frame from the headless run: %s\n", error.c_str());
    return;
  }

  test::XChild reader = x.Start(KLV5_READER, {"--display=window", "/novga"}, dir.path());
  const unsigned long window = x.FindWindow(reader.pid(), seconds(10));
  const bool inMenu = window != 0 && test::WaitFor(
                                         [&] {
                                           FrameImage seen;
                                           if (!x.Capture(window, seen)) return false;
                                           const PixelRect r = FitFrame(menu.width, {seen.width, seen.height});
                                           return test::CountMismatches(seen, {r.x, r.y, r.width, r.height}, menu) == 0;
                                         },
                                         seconds(20), milliseconds(100));
  if (!inMenu) {
    std::printf("bench_window: the reader did not come to rest in the menu stage\n%s", reader.Err().c_str());
    return;
  }
  const double cpu0 = ProcessCpuSeconds(reader.pid());
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(restSeconds));
  const double cpu = ProcessCpuSeconds(reader.pid()) - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("reader resting in the first menu: %.1f s, CPU %.3f s = %.2f %% of one core (target < 1 %%)\n", wall, cpu,
              100.0 * cpu / wall);
  x.Close(window);
  reader.WaitExit(seconds(5));
}

void Summarise(const char* what, std::vector<double> ms, int refreshHz) {
  if (ms.empty()) {
    std::printf("%s: no key reached the screen\n", what);
    return;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%s: %zu keys, key to present median %.2f ms, 90th %.2f ms, max %.2f ms (target < %.1f ms at %d Hz)\n",
              what, ms.size(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back(), 1000.0 / refreshHz + 5.0,
              refreshHz);
}

// Runs `program` on a window backend on the X server while `keys` are typed into its window.
// Returns the backend's figures.
BackendStats RunInWindow(test::XSession& x, const std::function<void()>& program, int keys, bool endWithEsc) {
  PlatformOptions options;
  options.display = Display::Window;
  options.scale = 2;
  std::string why;
  std::unique_ptr<Backend> backend = OpenWindowBackend(options, &why);
  if (!backend) {
    std::printf("bench_window: %s\n", why.c_str());
    return {};
  }
  std::atomic<bool> ended{false}, done{false};
  std::thread typist([&] {
    const unsigned long window = x.FindWindow(::getpid(), seconds(10));
    if (window == 0) return;
    std::this_thread::sleep_for(milliseconds(300));
    for (int i = 0; i < keys && !done; ++i) {
      x.Xdotool({"key", "Down"});
      std::this_thread::sleep_for(milliseconds(60));
    }
    if (endWithEsc) x.Xdotool({"key", "Escape"});
    // The window keeps its last screen until a key.
    while (!done) {
      std::this_thread::sleep_for(milliseconds(50));
      if (ended) x.Xdotool({"key", "space"});
    }
  });
  RunProgramOn(*backend, options.machine, [&] {
    program();
    ended = true;
  });
  done = true;
  typist.join();
  return backend->Stats();
}

// Reads keys; each Down rewrites a counter on the screen. Ends at Esc.
void HideTheCursor() {
  CpuRegs regs;
  regs.ax = 0x0100;
  regs.cx = 0x2607;
  VideoInterrupt(regs);
}

void KeyReader() {
  ClearScreen();
  HideTheCursor();
  PutString(1, 1, 15, 1, "key reader");
  int n = 0;
  for (;;) {
    const std::uint8_t c = ReadKey();
    if (c == 27) return;
    if (c == 0) ReadKey();
    PutString(1, 3, 14, 0, "keys " + std::to_string(++n));
  }
}

// Polls for keys as the menus do, watching the mouse in between. Ends at Esc.
void KeyPoller() {
  ClearScreen();
  HideTheCursor();
  PutString(1, 1, 15, 1, "key poller");
  int n = 0;
  for (;;) {
    if (!KeyWaiting()) continue;
    const std::uint8_t c = ReadKey();
    if (c == 27) return;
    if (c == 0) ReadKey();
    PutString(1, 3, 14, 0, "keys " + std::to_string(++n));
  }
}

// Rests in a menu-style poll loop, keyboard and mouse, for `seconds`; returns the CPU
// seconds this process used meanwhile.
double RestingPoller(double seconds) {
  ClearScreen();
  HideTheCursor();
  PutString(1, 1, 15, 1, "resting poll loop");
  WaitRetrace();
  rusage u0{}, u1{};
  getrusage(RUSAGE_SELF, &u0);
  const Nanos end = ThePc().Now() + Nanos(seconds * 1e9);
  while (ThePc().Now() < end) {
    if (!KeyWaiting()) {
      MouseVertical();
      MouseLeftPressed();
      MouseRightPressed();
    }
  }
  getrusage(RUSAGE_SELF, &u1);
  const auto secs = [](const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  return secs(u1) - secs(u0);
}

// Every frame changes for `frames` retraces: the whole text screen, or the whole 13h screen.
void Animation(bool graphics, int frames) {
  if (graphics) {
    CpuRegs regs;
    regs.ax = 0x0013;
    VideoInterrupt(regs);
  }
  for (int f = 0; f < frames; ++f) {
    if (graphics) {
      std::uint8_t* v = VideoMemory();
      for (int i = 0; i < 64000; ++i) v[i] = std::uint8_t(i + f);
    } else {
      std::uint8_t* t = TextMemory();
      for (int i = 0; i < 2000; ++i) {
        t[i * 2] = std::uint8_t('A' + (i + f) % 26);
        t[i * 2 + 1] = std::uint8_t(1 + (i + f) % 15);
      }
    }
    WaitRetrace();
  }
}

void PresentCost(test::XSession& x, bool graphics) {
  const BackendStats s = RunInWindow(
      x, [graphics] { Animation(graphics, 350); }, 0, false);
  std::printf("present, %s changing every frame: %ld presents, %.3f ms each on average, max %.3f ms (%s, %d Hz)\n",
              graphics ? "mode 13h 320x200" : "text 720x400", s.presents,
              s.presents ? s.presentMsTotal / double(s.presents) : 0.0, s.presentMsMax, s.renderer.c_str(),
              s.refreshHz);
}

}  // namespace

int main(int argc, char** argv) {
  const double restSeconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  test::XSession x(1920, 1200);
  if (!x.ok()) {
    std::printf("bench_window: skipped, no X server: %s\n", x.why().c_str());
    return x.missing() ? 0 : 1;
  }
  ::setenv("DISPLAY", x.name().c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("SDL_VIDEODRIVER");

  RestingReader(x, restSeconds);
  double pollCpu = 0;
  const double pollSeconds = std::min(restSeconds, 10.0);
  RunInWindow(
      x, [&] { pollCpu = RestingPoller(pollSeconds); }, 0, false);
  std::printf("poll loop (keyboard and mouse) resting in a window: %.1f s, CPU %.3f s = %.2f %% of one core\n",
              pollSeconds, pollCpu, 100.0 * pollCpu / pollSeconds);
  const BackendStats reader = RunInWindow(x, KeyReader, 40, true);
  Summarise("ReadKey program", reader.keyToPresentMs, reader.refreshHz);
  const BackendStats poller = RunInWindow(x, KeyPoller, 40, true);
  Summarise("KeyWaiting poll loop", poller.keyToPresentMs, poller.refreshHz);
  PresentCost(x, false);
  PresentCost(x, true);
  return 0;
}
