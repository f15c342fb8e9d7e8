// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/window/x11_error_filter.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <mutex>

namespace klv5 {
namespace {

// Puts a filter ahead of the X error handler found in place, which is kept here so that other
// errors still reach it.
XErrorHandler next_handler = nullptr;

int FilterXError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return next_handler ? next_handler(display, error) : 0;
}

}  // namespace

void InstallX11ErrorFilter() {
  static std::once_flag once;
  // A second run would save FilterXError as its own next handler, and it would call itself without
  // end.
  std::call_once(once, [] { next_handler = XSetErrorHandler(FilterXError); });
}

}  // namespace klv5
