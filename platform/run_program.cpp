// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/run_program.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/headless_backend.h"
#include "platform/pc.h"

namespace klv5 {
namespace {

// Turns the options into a display backend and runs the program on a machine made for it.
// RunProgram builds the backend, and a bad option, script or dump directory leaves through Fail
// with status 1 before any machine exists. RunProgramOn then installs the machine, runs setup and
// program, runs the exit hooks and returns the program's exit code.
int Fail(const std::string& message) {
  std::fprintf(stderr, "klv5: %s\n", message.c_str());
  return 1;
}

}  // namespace

int RunProgramOn(Backend& backend, const MachineConfig& config, const std::function<void()>& program,
                 const std::function<void(Machine&)>& setup) {
  Machine machine(backend, config);
  InstallMachine(&machine);
  ProgramExit exit;
  // Setup and program may both end early by throwing ProgramExit; a plain return keeps the
  // default-constructed one.
  try {
    if (setup) setup(machine);
    program();
  } catch (const ProgramExit& e) {
    exit = e;
  }
  // The hooks run while the machine is still installed, and before the backend hears of the end.
  machine.RunExitHooks(exit);
  backend.ProgramEnded(machine, exit.code);
  // The machine is a local, so the global pointer is cleared before it goes out of scope.
  InstallMachine(nullptr);
  return exit.code;
}

int RunProgram(const PlatformOptions& options, const std::function<void()>& program,
               const std::function<void(Machine&)>& setup) {
  std::unique_ptr<Backend> backend;
  switch (options.display) {
    case Display::Headless: {
      HeadlessScript script;
      if (!options.scriptPath.empty()) {
        std::ifstream in(options.scriptPath, std::ios::binary);
        if (!in) return Fail("cannot read the script " + options.scriptPath + ": " + std::strerror(errno));
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        auto parsed = ParseHeadlessScript(text.str(), &error);
        if (!parsed) return Fail("script " + options.scriptPath + ":" + error);
        script = std::move(*parsed);
      }
      if (!options.dumpDir.empty()) {
        struct stat st {};
        // Creates only the last path component; the parent must already exist.
        if (::stat(options.dumpDir.c_str(), &st) != 0 && ::mkdir(options.dumpDir.c_str(), 0777) != 0)
          return Fail("cannot create the dump directory " + options.dumpDir + ": " + std::strerror(errno));
        // The second stat covers both a directory just made and an existing path that may be a
        // plain file.
        if (::stat(options.dumpDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
          return Fail("the dump directory " + options.dumpDir + " is not a directory");
      } else if (script.TakesSnapshots()) {
        return Fail("the script takes snapshots but no --dump-dir was given");
      }
      backend = std::make_unique<HeadlessBackend>(std::move(script), options.dumpDir);
      break;
    }
    case Display::Window:
      return Fail("the window display is not available in this build; use --display=headless");
    case Display::Terminal:
      return Fail("the terminal display is not available in this build; use --display=headless");
    case Display::Default:
      return Fail("no display was chosen and this build has only the headless one: use --display=headless");
  }
  // Reached only with a backend built.
  InstallTerminationSignalHandlers();
  return RunProgramOn(*backend, options.machine, program, setup);
}

}  // namespace klv5
