// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's screen in a window of the desktop (SDL2).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/platform_options.h"

namespace klv5 {

// True when the environment names a desktop display to open a window on.
bool DesktopDisplayAvailable();

// The window backend, or nothing with the reason in *why. The window itself opens at the
// program's first wait or poll, so a run that ends before that (the help text, an option
// error) never shows one.
std::unique_ptr<Backend> OpenWindowBackend(const PlatformOptions& options, std::string* why);

// What a window backend has measured, for the benchmarks.
struct WindowStats {
  long presents = 0;              // frames put on screen
  double presentMsTotal = 0;      // time spent rendering, uploading and presenting them
  double presentMsMax = 0;
  int refreshHz = 0;              // the display refresh that presents are paced to
  std::string renderer;           // the SDL renderer in use
  // For each key that changed the screen: milliseconds from taking its event to the end of
  // the present that showed the change (the first 10,000 keys).
  std::vector<double> keyToPresentMs;
};

// The figures of `backend` when it is a window backend, else null.
const WindowStats* WindowStatsOf(const Backend& backend);

}  // namespace klv5
