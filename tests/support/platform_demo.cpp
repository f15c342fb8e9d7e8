// SPDX-License-Identifier: GPL-2.0-or-later
// A small program on the emulated PC, for the end-to-end tests of the platform: it counts
// ten retraces, then shows every key and the mouse until Esc (exit 0) or x (exit 5).
#include <cstdio>
#include <string>

#include "platform/dos/pc.h"
#include "platform/launch/run_program.h"
#include "services/mouse.h"
#include "services/put_string.h"
#include "services/retrace.h"

using namespace klv5;

namespace {

// Draws a few text rows on the emulated screen and keeps them current from the keyboard and the
// mouse. main starts from the headless display, lets each command line argument change the
// options, and hands Demo to RunProgram. Demo polls without blocking: a waiting key is shown
// first, otherwise the mouse state is redrawn, and ExitProgram is what ends the loop.
std::string Padded(std::string s) {
  // Blanks up to 30 cells wipe what a longer text left on the row: "key a" drawn over "ext 3B"
  // would otherwise read "key aB".
  s.resize(30, ' ');
  return s;
}

void Demo() {
  ClearScreen();
  PutString(1, 1, 15, 1, "platform demo");
  const auto mouse = MouseReset();
  PutString(1, 3, 7, 0, mouse.ax == 0xFFFF ? "mouse " + std::to_string(mouse.bx) : std::string("no mouse"));
  for (int i = 0; i < 10; ++i) {
    WaitRetrace();
    PutString(1, 2, 7, 0, "frame " + std::to_string(i));
  }
  for (;;) {
    if (KeyWaiting()) {
      const std::uint8_t c = ReadKey();
      if (c == 27) {
        WriteStdout("bye\n");
        ExitProgram(0);
      }
      if (c == 'x') ExitProgram(5);
      char text[32];
      // A zero byte announces an extended key, whose code is the next byte, so this branch reads
      // twice.
      if (c == 0) {
        std::snprintf(text, sizeof text, "ext %02X", ReadKey());
      } else {
        std::snprintf(text, sizeof text, "key %c", c);
      }
      PutString(1, 4, 14, 0, Padded(text));
    } else {
      const std::string state = "y=" + std::to_string(MouseVertical()) + (MouseLeftPressed() ? " L" : " -") +
                                (MouseRightPressed() ? " R" : " -");
      PutString(1, 5, 11, 0, Padded(state));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  PlatformOptions options;
  options.display = Display::Headless;
  for (int i = 1; i < argc; ++i) {
    std::string error;
    if (ParsePlatformOption(argv[i], options, &error) != OptionResult::Taken) {
      std::fprintf(stderr, "platform_demo: %s\n", error.empty() ? argv[i] : error.c_str());
      return 1;
    }
  }
  return RunProgram(options, Demo);
}
