// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/launch/run_program.h"

#include "platform/dos/pc.h"
#include "platform/host/dos_file_places.h"

namespace klv5 {

int RunProgramOn(Backend& backend, const MachineConfig& config, const std::function<void()>& program,
                 const std::function<void(Machine&)>& setup) {
  Machine machine(backend, config);
  InstallMachine(&machine);
  ProgramExit exit;
  try {
    if (setup) setup(machine);
    program();
  } catch (const ProgramExit& e) { exit = e; }
  machine.RunExitHooks(exit);
  // The PC's screen leaves the cursor where the output ended; the host's shell puts its
  // prompt on a line of its own.
  if (machine.HostOutputLineOpen()) backend.WriteHost(HostStream::Stdout, "\n");
  // The files of the DOS layer's private names go however the run ended, also after the
  // program's own error exits, which leave them behind.
  RemovePrivateFiles();
  backend.ProgramEnded(machine, exit.code);
  InstallMachine(nullptr);
  return exit.code;
}

}  // namespace klv5
