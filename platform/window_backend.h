// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's screen in a window of the desktop (SDL2).
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/platform_options.h"

namespace klv5 {

// True when the environment names a desktop display to open a window on.
bool DesktopDisplayAvailable();

// The window backend, or nothing with the reason in *why.
std::unique_ptr<Backend> OpenWindowBackend(const PlatformOptions& options, std::string* why);

}  // namespace klv5
