// SPDX-License-Identifier: GPL-2.0-or-later
// The reader's main sequence, from the command line to the exit code.
#pragma once

namespace klv5 {

// Runs the whole reader on the installed machine, in the directory. It ends
// through ExitProgram: 0 at the normal end, for the help text and on an 80286, 1 for the
// errors. `argv[0]` is never looked at.
[[noreturn]] void RunReader(int argc, const char* const* argv);

}  // namespace klv5
