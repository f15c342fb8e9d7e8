// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal display on a pseudo-terminal: bytes written and CPU used while the program
// rests in a menu (with and without a blinking cell), and bytes written for one whole new
// page, for a column-by-column page wipe and for mode 13h frames.
// Usage: bench_terminal [SECONDS]   (default 5 s for each resting measurement)
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/backends/terminal/terminal_backend.h"
#include "platform/pc/machine.h"

using namespace klv5;

namespace {

double ThreadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Put(VgaState& vga, int column, int row, const std::string& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size() && column + int(i) < 80; ++i) {
    const std::size_t at = std::size_t(row * 80 + column + int(i)) * 2;
    vga.textMemory[at] = std::uint8_t(text[i]);
    vga.textMemory[at + 1] = attr;
  }
}

// A page as the magazine's are made: a double frame, a shaded fill, a title, and lines of
// text in several colours. `variant` changes every cell's look.
std::string MakePage(int variant) {
  VgaState vga;
  const std::uint8_t frame = std::uint8_t(0x1B + variant);
  const std::uint8_t fill = std::uint8_t(0x13 + 0x10 * variant);
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      std::uint8_t ch = variant ? 0xB1 : 0xB0;
      std::uint8_t attr = fill;
      if (r == 0 || r == 24) ch = 0xCD, attr = frame;
      if (c == 0 || c == 79) ch = 0xBA, attr = frame;
      if ((r == 0 || r == 24) && (c == 0 || c == 79)) ch = r == 0 ? (c == 0 ? 0xC9 : 0xBB) : (c == 0 ? 0xC8 : 0xBC);
      Put(vga, c, r, std::string(1, char(ch)), attr);
    }
  }
  Put(vga, 34, 1, variant ? "ARTICLE FRAME" : "MAIN MENU", std::uint8_t(0x1F + variant));
  for (int r = 3; r < 23; ++r) {
    Put(vga, 4 + variant * 3, r, (variant ? "article line " : "menu entry ") + std::to_string(r) + " of the page",
        std::uint8_t(0x09 + (r + variant) % 7));
  }
  return std::string(reinterpret_cast<const char*>(vga.textMemory.data()), kTextPageBytes);
}

void ShowPage(Machine& machine, const std::string& page) {
  std::memcpy(machine.vga().textMemory.data(), page.data(), page.size());
}

// Rests in a menu's poll loop (keyboard, then the mouse) for `seconds`.
void Rest(Machine& machine, TerminalBackend& backend, double seconds, const char* what) {
  const std::uint64_t bytes0 = backend.bytesWritten();
  const double cpu0 = ThreadCpuSeconds();
  const Nanos t0 = machine.Now();
  long passes = 0;
  CpuRegs regs{};
  while (machine.Now() - t0 < Nanos(seconds * 1e9)) {
    if (!machine.KeyWaiting()) {
      regs.ax = 3;
      machine.MouseInterrupt(regs);
    }
    ++passes;
  }
  const double wall = double(machine.Now() - t0) / 1e9;
  const double cpu = ThreadCpuSeconds() - cpu0;
  const double bytes = double(backend.bytesWritten() - bytes0);
  std::printf("resting, %s: %.1f s, %ld polls; %.0f bytes written = %.1f bytes/s; CPU %.3f s = %.2f %% of one core\n",
              what, wall, passes, bytes, bytes / wall, cpu, 100.0 * cpu / wall);
}

std::uint64_t OneFrame(Machine& machine, TerminalBackend& backend) {
  const std::uint64_t bytes0 = backend.bytesWritten();
  machine.WaitRetrace();
  machine.WaitRetrace();
  return backend.bytesWritten() - bytes0;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = 160;
  ws.ws_row = 50;
  if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    std::perror("openpty");
    return 1;
  }
  // The terminal's side: reads everything, as a terminal emulator would.
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    char buffer[65536];
    while (!stop) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0 && ::read(master, buffer, sizeof buffer) <= 0) break;
    }
  });

  for (ColourMode mode : {ColourMode::TrueColor, ColourMode::Palette256}) {
    std::printf("--- %s\n", mode == ColourMode::TrueColor ? "24-bit colour" : "256 colours");
    TerminalSetup setup;
    setup.inFd = slave;
    setup.outFd = slave;
    setup.colours = mode;
    TerminalBackend backend(setup);
    {
      Machine machine(backend);
      machine.vga().crtc[0x0A] |= 0x20;  // the reader hides the cursor in its menus
      const std::string menu = MakePage(0), article = MakePage(1);
      ShowPage(machine, menu);
      std::printf("first frame (clear and every cell): %llu bytes\n", (unsigned long long)OneFrame(machine, backend));
      Rest(machine, backend, seconds, "no blinking cell");
      Put(machine.vga(), 70, 23, "new", 0x8E);
      Rest(machine, backend, seconds, "three blinking cells");
      Put(machine.vga(), 70, 23, "   ", 0x1E);

      ShowPage(machine, article);
      std::printf("one whole new page: %llu bytes\n", (unsigned long long)OneFrame(machine, backend));
      // Wipe 0: one column a step, 5 ms after each, 80 steps.
      const std::uint64_t before = backend.bytesWritten();
      for (int c = 0; c < 80; ++c) {
        for (int r = 0; r < 25; ++r) {
          const std::size_t at = std::size_t(r * 80 + c) * 2;
          machine.vga().textMemory[at] = std::uint8_t(menu[at]);
          machine.vga().textMemory[at + 1] = std::uint8_t(menu[at + 1]);
        }
        machine.DelayMs(5);
      }
      OneFrame(machine, backend);
      std::printf("a column-by-column wipe to the other page (400 ms): %llu bytes\n",
                  (unsigned long long)(backend.bytesWritten() - before));

      // Mode 13h on a 160 x 50 terminal: a picture, then one step of a DAC fade.
      CpuRegs regs{};
      regs.ax = 0x0013;
      machine.VideoInterrupt(regs);
      for (std::size_t i = 0; i < kGraphicsBytes; ++i) {
        machine.vga().videoMemory[i] = std::uint8_t(((i % 320) / 10 + (i / 320) / 10) % 64 + 32);
      }
      std::printf("mode 13h, first picture (160 x 50 cells): %llu bytes\n",
                  (unsigned long long)OneFrame(machine, backend));
      for (std::size_t i = 0; i < 768; ++i) machine.vga().dac[i] = std::uint8_t(machine.vga().dac[i] * 15 / 16);
      std::printf("mode 13h, one step of a fade: %llu bytes\n", (unsigned long long)OneFrame(machine, backend));
      backend.ProgramEnded(machine, 0);
    }
  }
  stop = true;
  reader.join();
  ::close(slave);
  ::close(master);
  return 0;
}
