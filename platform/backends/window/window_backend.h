// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's screen in a window of the desktop (SDL2).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/options/platform_options.h"
#include "platform/pc/backend.h"

namespace klv5 {

// True when the environment names a desktop display to open a window on.
bool DesktopDisplayAvailable();

// The window backend, or nothing with the reason in *why. The window itself opens at the
// program's first wait or poll, so a run that ends before that (the help text, an option
// error) never shows one.
std::unique_ptr<Backend> OpenWindowBackend(const PlatformOptions& options, std::string* why);

}  // namespace klv5
