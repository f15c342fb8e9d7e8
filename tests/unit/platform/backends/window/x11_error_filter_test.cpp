// SPDX-License-Identifier: GPL-2.0-or-later
// The window backend and Xlib's errors: a message that reached a window already gone does
// not end the process, any other error still does as Xlib has it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/backends/window/window_backend.h"
#include "tests/support/x_session.h"
// Last: Xlib's macros would rename names in the headers above; its None would rename
// HostAudio::None below.
#include <X11/Xlib.h>
#undef None

namespace klv5 {
namespace {

// In the death test's own process: Xlib's default handler, then the backend opened as the
// reader opens it (SDL's display too), then one request about a window destroyed before it.
// Exits 0 when that request's error was passed over.
[[noreturn]] void AfterTheBackendAskAboutAGoneWindow(const std::string& display, bool sendEvent) {
  XSetErrorHandler(nullptr);
  ::setenv("DISPLAY", display.c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("SDL_VIDEODRIVER");
  PlatformOptions options;
  options.audio = HostAudio::None;
  std::string why;
  std::unique_ptr<Backend> backend = OpenWindowBackend(options, &why);
  if (!backend) ::_exit(2);
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) ::_exit(3);
  const Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(d, gone);
  XSync(d, False);
  if (sendEvent) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = gone;
    e.xclient.message_type = XInternAtom(d, "KLV5_TEST_WAKEUP", False);
    e.xclient.format = 8;
    XSendEvent(d, gone, False, NoEventMask, &e);
  } else {
    XMapWindow(d, gone);
  }
  XSync(d, False);
  XCloseDisplay(d);
  backend.reset();  // closes SDL's connections too, where its own errors would be read
  ::_exit(0);
}

TEST(WindowXErrors, AMessageToAWindowAlreadyGoneIsPassedOverAndOtherErrorsStillEndTheProcess) {
  // The death tests fork from here, sharing this one server (the process has no other threads).
  GTEST_FLAG_SET(death_test_style, "fast");
  test::XSession x(640, 480);
  if (x.missing()) GTEST_SKIP() << x.why();
  ASSERT_TRUE(x.ok()) << x.why();
  EXPECT_EXIT(AfterTheBackendAskAboutAGoneWindow(x.name(), true), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(AfterTheBackendAskAboutAGoneWindow(x.name(), false), testing::ExitedWithCode(1),
              "BadWindow.*\n.*X_MapWindow");
}

}  // namespace
}  // namespace klv5
