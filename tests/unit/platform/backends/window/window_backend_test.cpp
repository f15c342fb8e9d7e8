// SPDX-License-Identifier: GPL-2.0-or-later
// Opening the window backend where there is no desktop to open a window on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/backends/window/window_backend.h"

namespace klv5 {
namespace {

// Sets an environment variable for the scope of a test, or removes it (null).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(WindowOpen, WithoutADesktopItFailsSayingWhy) {
  ScopedEnv driver("SDL_VIDEODRIVER", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
  {
    ScopedEnv display("DISPLAY", nullptr);
    std::string why;
    EXPECT_EQ(OpenWindowBackend(PlatformOptions{}, &why), nullptr);
    EXPECT_EQ(why, "no desktop display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    EXPECT_FALSE(DesktopDisplayAvailable());
  }
  {
    // A display that no server serves: SDL's own offscreen driver is not taken instead.
    ScopedEnv display("DISPLAY", ":32767");
    std::string why;
    EXPECT_EQ(OpenWindowBackend(PlatformOptions{}, &why), nullptr);
    EXPECT_EQ(why.rfind("SDL cannot open the display :32767: ", 0), 0u) << why;
    EXPECT_TRUE(DesktopDisplayAvailable());
  }
}

}  // namespace
}  // namespace klv5
