// SPDX-License-Identifier: GPL-2.0-or-later
// A private X server (Xvfb) for the window tests and benchmarks: programs started on it,
// their windows found, looked at, typed into and closed as a user would.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/render/frame_image.h"

namespace klv5::test {

using std::chrono::milliseconds;

// Polls `done` every `every` until it holds or `timeout` passes; returns its last answer.
bool WaitFor(const std::function<bool()>& done, milliseconds timeout, milliseconds every = milliseconds(20));

// A program running on the X server, its output going to files.
class XChild {
 public:
  XChild(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& workdir,
         const std::string& display);
  ~XChild();  // kills it if it still runs
  XChild(const XChild&) = delete;
  XChild& operator=(const XChild&) = delete;

  pid_t pid() const { return pid_; }
  // The exit code once it has ended (128 + the signal when a signal ended it).
  std::optional<int> ExitCode();
  std::optional<int> WaitExit(milliseconds timeout);
  bool Running() { return !ExitCode().has_value(); }
  std::string Out() const;
  std::string Err() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_;
  std::string outPath_, errPath_;
};

class XSession {
 public:
  // Starts Xvfb with one screen of `width` x `height` at 24 bits, on a display number the
  // server picks itself, and connects to it.
  XSession(int width, int height);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // False when the server could not start; missing() says that Xvfb is not installed at all.
  bool ok() const { return display_ != nullptr; }
  bool missing() const { return missing_; }
  const std::string& why() const { return why_; }
  const std::string& name() const { return name_; }  // ":N"

  XChild Start(const std::string& program, const std::vector<std::string>& args,
               const std::filesystem::path& workdir) const {
    return XChild(program, args, workdir, name_);
  }

  // The mapped top-level window of process `pid` (by _NET_WM_PID), waiting up to `timeout`;
  // 0 when there is none.
  unsigned long FindWindow(pid_t pid, milliseconds timeout);
  // True when any top-level window of `pid` exists now.
  bool HasWindow(pid_t pid);
  // Inside size of the window.
  bool WindowSize(unsigned long window, int* width, int* height);
  // The window's title (its _NET_WM_NAME, in UTF-8); empty when it has none.
  std::string WindowTitle(unsigned long window);
  // The window's picture as 0x00RRGGBB pixels; false, saying why, when it cannot be read.
  bool Capture(unsigned long window, FrameImage& out, std::string* why = nullptr);
  // What the window manager sends when the user clicks the close button.
  void Close(unsigned long window);
  // Puts the keysym `name` (as X names it: "adiaeresis") on a free key of the keyboard map,
  // as a layout that has it would, so that typing it needs no remapping on the fly.
  bool BindKeysym(const std::string& name);
  // Runs xdotool on this display with `args`; true when it succeeded.
  bool Xdotool(const std::vector<std::string>& args) const;

 private:
  void* display_ = nullptr;  // Display*
  pid_t server_ = -1;
  bool missing_ = false;
  std::string why_;
  std::string name_;
};

// Notes every window that is mapped (shown) on the session's display from its creation on.
class MapWatch {
 public:
  explicit MapWatch(const XSession& session);
  ~MapWatch();
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;
  bool ok() const { return display_ != nullptr; }
  // True when a window was mapped since the watch began.
  bool AnyMapped();

 private:
  void* display_ = nullptr;  // Display*, a connection of its own
};

// A window manager's part in full screen, for a session that has no window manager: a
// window that asks for _NET_WM_STATE_FULLSCREEN (in that property when it is mapped, or with
// the client message while it shows) is given the whole screen from its top-left corner and
// that state; asked to leave it, it gets its former place and size back. It answers on a
// thread of its own, from its own connection, until it goes.
class FullScreenManager {
 public:
  explicit FullScreenManager(const XSession& session);
  ~FullScreenManager();
  FullScreenManager(const FullScreenManager&) = delete;
  FullScreenManager& operator=(const FullScreenManager&) = delete;
  bool ok() const { return display_ != nullptr; }

 private:
  void Run();
  void* display_ = nullptr;  // Display*
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Compares a window's capture with the frame it should show, scaled to `shown` (the
// rectangle of the window the frame takes): each frame pixel against the window pixel at
// the centre of its scaled place. Where the frame was enlarged by whole numbers of at least
// 2 (or not at all) on each axis before any smooth enlarging, that pixel is the frame
// pixel's own colour whatever the rounding. Returns the number of pixels that differ (-1
// when the rectangle does not fit the window), and says where the first is in *where.
struct ShownRect {
  int x, y, width, height;
};
long CountMismatches(const FrameImage& window, ShownRect shown, const FrameImage& frame, std::string* where = nullptr);

// The same comparison for a frame scaled smoothly by less than twice on some axis: the pixel
// at the centre of a frame pixel's place may be blended with its neighbours, the frame
// pixel's own colour weighing at least `ownWeight` (0 to 1), so each of its channels must lie
// between the frame pixel's and theirs, that near to its own.
long CountBlendMismatches(const FrameImage& window, ShownRect shown, const FrameImage& frame, double ownWeight,
                          std::string* where = nullptr);

}  // namespace klv5::test
