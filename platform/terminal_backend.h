// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's screen drawn in the text terminal the program runs in.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/platform_options.h"

namespace klv5 {

// True when standard input and output are a terminal.
bool TerminalAvailable();

// The terminal backend, or nothing with the reason in *why.
std::unique_ptr<Backend> OpenTerminalBackend(const PlatformOptions& options, std::string* why);

}  // namespace klv5
