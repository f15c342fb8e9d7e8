// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window_backend.h"

#include <cstdlib>

namespace klv5 {

// Looks for a desktop through two environment variables: either one suffices, one set but empty
// counts as unset, and no connection is tried.
bool DesktopDisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

std::unique_ptr<Backend> OpenWindowBackend(const PlatformOptions& /*options*/, std::string* why) {
  if (why) *why = "the window display is not in this build yet";
  return nullptr;
}

}  // namespace klv5
