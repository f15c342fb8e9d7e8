// SPDX-License-Identifier: GPL-2.0-or-later
// klvpack's subcommands for makers at work on sources: new, preview.
#pragma once

#include <CLI/CLI.hpp>

namespace klv5 {

void AddMakerCommands(CLI::App& app, int& exitCode);

}  // namespace klv5
