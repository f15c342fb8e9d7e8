// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/launch/run_program.h"

#include <cstdio>
#include <memory>

#include "platform/backends/terminal/terminal_backend.h"
#include "platform/backends/window/window_backend.h"
#include "platform/host/dos_file_places.h"
#include "platform/host/host_files.h"
#include "platform/host/host_signals.h"
#include "platform/launch/headless_launch.h"
#include "platform/record/recording.h"

namespace klv5 {
namespace {

// Opens a backend for the requested display, runs the program on it through RunProgramOn and then
// tells the user on stderr what went missing or where files went. A backend that cannot open ends
// in Fail, before InstallSignalHandlers is called and before the program starts. The closing
// messages wait until the backend is destroyed, so that they land on the host's own screen, and
// they leave the exit code unchanged.
int Fail(const std::string& message) {
  std::fprintf(stderr, "klv5: %s\n", message.c_str());
  return 1;
}

}  // namespace

bool DisplayAvailable(const PlatformOptions& options) {
  // An explicit choice, headless included, counts without being probed, so RunProgram may still
  // fail to open it.
  return options.display != Display::Default || DesktopDisplayAvailable() || TerminalAvailable();
}

int RunProgram(const PlatformOptions& options, const std::function<void()>& program,
               const std::function<void(Machine&)>& setup) {
  std::unique_ptr<Backend> backend;
  switch (options.display) {
    case Display::Headless: {
      std::string why;
      auto headless = OpenHeadlessBackend(options, &why);
      if (!headless) return Fail(why);
      if (!options.record.empty()) {
        std::string error;
        auto recording = Recording::Open(options.record, options.recordHeight, &error);
        // Attached while the pointer still has its concrete type; below, backend knows it only as
        // a Backend.
        if (recording) headless->SetRecording(std::move(recording));
        else std::fprintf(stderr, "klv5: %s; the run goes on without recording\n", error.c_str());
      }
      backend = std::move(headless);
      break;
    }
    case Display::Window: {
      std::string why;
      backend = OpenWindowBackend(options, &why);
      if (!backend) return Fail("cannot open the window: " + why);
      break;
    }
    case Display::Terminal: {
      std::string why;
      backend = OpenTerminalBackend(options, &why);
      if (!backend) return Fail("cannot use the terminal: " + why);
      break;
    }
    case Display::Default: {
      // The window when there is a desktop, else the terminal the program runs in.
      std::string windowWhy, terminalWhy;
      if (DesktopDisplayAvailable()) backend = OpenWindowBackend(options, &windowWhy);
      // Tried as well when a desktop was found but its window failed to open, so the message below
      // can carry both reasons.
      if (!backend && TerminalAvailable()) backend = OpenTerminalBackend(options, &terminalWhy);
      if (!backend) {
        std::string message = "no display to show the PC on";
        if (!windowWhy.empty()) message += "; window: " + windowWhy;
        if (!terminalWhy.empty()) message += "; terminal: " + terminalWhy;
        if (windowWhy.empty() && terminalWhy.empty()) message += " (no desktop, and standard output is not a terminal)";
        return Fail(message + ". Choose one with --display=window, --display=terminal or --display=headless");
      }
      break;
    }
  }
  // From here on SIGINT or SIGTERM is only noted and the run must end itself. Crash handlers that
  // a backend installed earlier stay, since InstallCrashHandlers does nothing the second time.
  InstallSignalHandlers();
  if (options.fastStart) backend->SkipWaitsUntilInput();
  // RunProgramOn calls this before the program, so the keys from the options are pushed before its
  // first read, and after whatever the caller's setup did.
  const int code = RunProgramOn(*backend, options.machine, program, [&](Machine& machine) {
    if (setup) setup(machine);
    for (const KeyStroke& key : options.keys) machine.keyboard().Push(key);
  });
  // Fetched into a string of its own now, because the backend is gone after the reset.
  const std::string unheard = backend->AudioOutputMissing();
  backend.reset();  // the terminal or the window handed back first
  if (!unheard.empty())
    std::fprintf(stderr, "klv5: no audio output on this host (%s); the music was not heard\n", unheard.c_str());
  // A recorded failure counts only while the directory is still missing; if it exists by now, the
  // other branch decides by whether it was used.
  if (!WriteDirectoryFailure().empty() && !DirectoryExists(WriteDirectory()))
    std::fprintf(stderr,
                 "klv5: the issue's directory is read-only and its state directory cannot be made: %s; settings and "
                 "saves are not kept\n",
                 WriteDirectoryFailure().c_str());
  else if (WriteDirectoryUsed())
    std::fprintf(stderr, "klv5: the issue's directory is read-only; settings and saves are in %s\n",
                 WriteDirectory().c_str());
  return code;
}

}  // namespace klv5
