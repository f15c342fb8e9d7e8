// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal_backend.h"

#include <unistd.h>

namespace klv5 {

// Checks descriptors 0 and 1 for a terminal: redirecting either one, as in a pipe, makes the
// answer false.
bool TerminalAvailable() { return ::isatty(0) && ::isatty(1); }

std::unique_ptr<Backend> OpenTerminalBackend(const PlatformOptions& /*options*/, std::string* why) {
  if (why) *why = "the terminal display is not in this build yet";
  return nullptr;
}

}  // namespace klv5
