// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a program on the emulated PC shown by the chosen backend, from power-on to its
// exit code.
#pragma once

#include <functional>

#include "platform/options/platform_options.h"
#include "platform/pc/machine.h"

namespace klv5 {

// Runs `program` on a machine installed for the run. Its ExitProgram, a cancel (close or
// signal) and the end of a headless script all end it; the machine's exit hooks run, the
// backend takes its last look, and the exit code is returned. The files of the DOS layer's
// private names are removed before that last look, however the run ended. `setup` runs on the new
// machine before the program (for example to draw the screen the PC starts with).
// A backend that cannot start prints why on stderr and gives exit code 1. When the music
// went unheard (the host had no sound device, or lost it), a line on stderr says so once the
// screen is handed back; so does one when files went to the DOS layer's write directory
// (the issue's own directory was read-only).
int RunProgram(const PlatformOptions& options, const std::function<void()>& program,
               const std::function<void(Machine&)>& setup = {});

// Whether the options name a display, or the default finds one (a desktop for the window,
// else a terminal on standard output); headless counts as one.
bool DisplayAvailable(const PlatformOptions& options);

// Runs `program` on a machine with the given backend.
int RunProgramOn(Backend& backend, const MachineConfig& config, const std::function<void()>& program,
                 const std::function<void(Machine&)>& setup = {});

}  // namespace klv5
