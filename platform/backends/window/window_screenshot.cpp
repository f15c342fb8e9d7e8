// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/window/window_screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/render/png_writer.h"

namespace klv5 {
namespace {

// Saves a frame under the first free numbered name: an exclusive create claims the name, then
// WritePng fills it. The caller's counter lets later calls start past the numbers already used.
constexpr int kMaxScreenshots = 9999;

}  // namespace

std::string ScreenshotName(int n) { return "klvshot" + std::to_string(n) + ".png"; }

std::optional<std::string> SaveScreenshot(const std::string& dir, const FrameImage& image, int* next,
                                          std::string* error) {
  const std::string prefix = dir.empty() ? std::string() : dir + "/";
  // A null counter or one below 1 starts the search at 1.
  for (int n = next && *next >= 1 ? *next : 1; n <= kMaxScreenshots; ++n) {
    const std::string path = prefix + ScreenshotName(n);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      // Only a taken name moves on to the next number; other errors, such as a missing directory,
      // end the search at once.
      if (errno == EEXIST) continue;
      if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
      return std::nullopt;
    }
    ::close(fd);
    // The name is ours now; the picture replaces the empty file only once it is complete.
    if (!WritePng(path, image, error)) {
      ::unlink(path.c_str());
      // *next has not moved, so a later call tries this number again.
      return std::nullopt;
    }
    if (next) *next = n + 1;
    return path;
  }
  if (error) *error = "every name from " + ScreenshotName(1) + " to " + ScreenshotName(kMaxScreenshots) + " is taken";
  return std::nullopt;
}

}  // namespace klv5
