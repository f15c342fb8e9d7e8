// SPDX-License-Identifier: GPL-2.0-or-later
// klvpack's issue subcommands on its command line: build, check, info, brand, export.
#pragma once

#include <CLI/CLI.hpp>

namespace klv5 {

void AddIssueCommands(CLI::App& app, int& exitCode);

}  // namespace klv5
