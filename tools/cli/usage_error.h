// SPDX-License-Identifier: GPL-2.0-or-later
// What klvpack says when its command line cannot be parsed, and the exit codes it keeps to.
#pragma once

#include <CLI/CLI.hpp>

#include "tools/cli/exit_codes.h"

namespace klv5 {

// The lines for --help that say so.
extern const char* const kExitStatusHelp;

// Prints the fault of the command line `argv` that `app` refused, naming the mistyped
// subcommand or option and the one nearest to it, and returns kExitUsage; for --help and
// --version, prints what they ask for and returns kExitSuccess.
int ReportParseError(CLI::App& app, int argc, const char* const* argv, const CLI::ParseError& e);

}  // namespace klv5
