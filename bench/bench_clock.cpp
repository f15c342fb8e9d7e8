// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC on the host's real clock: the CPU an idle keyboard-and-mouse poll loop
// costs, and how close WaitRetrace comes to the frame boundary.
// Usage: bench_clock [SECONDS]   (default 10 s for the idle loop)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/cpu_time.h"
#include "platform/backends/realtime/realtime_backend.h"
#include "platform/dos/pc.h"
#include "platform/pc/machine.h"
#include "services/mouse.h"
#include "services/retrace.h"

using namespace klv5;

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  RealtimeBackend backend;
  Machine machine(backend);
  InstallMachine(&machine);

  // An idle menu: poll the keyboard, then the mouse, with nothing pending.
  const double cpu0 = bench::CpuSeconds();
  const Nanos t0 = machine.Now();
  long passes = 0;
  while (machine.Now() - t0 < Nanos(seconds * 1e9)) {
    if (!KeyWaiting()) {
      MouseRightPressed();
      MouseLeftPressed();
      MouseVertical();
    }
    ++passes;
  }
  const double wall = double(machine.Now() - t0) / 1e9;
  const double cpu = bench::CpuSeconds() - cpu0;
  std::printf("idle poll loop: %.1f s, %ld passes (%.1f a second), CPU %.3f s = %.2f %% of one core\n", wall, passes,
              double(passes) / wall, cpu, 100.0 * cpu / wall);

  // WaitRetrace: how late after the frame boundary it returns.
  std::vector<double> lateUs;
  const double cpu1 = bench::CpuSeconds();
  const Nanos t1 = machine.Now();
  for (int i = 0; i < 350; ++i) {
    WaitRetrace();
    lateUs.push_back(double(machine.Now() % kFrameNs) / 1000.0);
  }
  const double wall2 = double(machine.Now() - t1) / 1e9;
  const double cpu2 = bench::CpuSeconds() - cpu1;
  std::sort(lateUs.begin(), lateUs.end());
  std::printf("WaitRetrace x %zu: late by median %.0f us, 99th %.0f us, max %.0f us; CPU %.2f %% of one core\n",
              lateUs.size(), lateUs[lateUs.size() / 2], lateUs[lateUs.size() * 99 / 100], lateUs.back(),
              100.0 * cpu2 / wall2);
  InstallMachine(nullptr);
  return 0;
}
