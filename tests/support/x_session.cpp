// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/waiting.h"

namespace klv5::test {
namespace {

// Runs programs on a private Xvfb server and checks what their windows show. An XSession forks the
// server, learns its display number through a pipe and holds one connection, which its window
// methods share; XChild forks the program under test, and _NET_WM_PID ties the two together.
// MapWatch and FullScreenManager open connections of their own, so the events they select stay out
// of the session's queue. The window methods and the watchers need a session whose ok() is true.
// The picture comparisons at the end work on captured pixels alone and need no server.
Display* Dpy(void* d) { return static_cast<Display*>(d); }

// A file that cannot be opened reads as an empty string, so a caller cannot tell it from an empty
// one.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Process id and counter together keep names apart, both between test programs running at once and
// between objects of one program. The path is only composed here; nothing is created.
std::string TempBase(const char* tag) {
  static std::atomic<int> counter{0};
  return (std::filesystem::temp_directory_path() /
          ("klv5-" + std::string(tag) + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
      .string();
}

// Errors of requests about windows that went away meanwhile are expected here.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// An exit with 3 gives 3, and an end by SIGKILL (9) gives 137. A status that is neither gives
// nullopt, so the process counts as still running.
std::optional<int> DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

// Runs `argv` with DISPLAY set, waiting for it; its exit code, or -1.
int RunAndWait(const std::vector<std::string>& argv, const std::string& display) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::setenv("DISPLAY", display.c_str(), 1);
    std::vector<char*> args;
    // The pointers refer to the strings in `argv`, which live until execvp replaces the process;
    // the const_cast only satisfies its signature.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A command that cannot be executed arrives here as 127, one ended by a signal as -1, so
  // comparing with 0 covers these failures too.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The top-level windows whose _NET_WM_PID is `pid`; only the mapped ones if `viewable`.
std::vector<Window> TopWindowsOf(Display* d, pid_t pid, bool viewable) {
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  std::vector<Window> found;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // A window without the property still returns Success, but with no data, hence both tests. A
    // window that vanished since XQueryTree fails here and is skipped.
    if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) !=
            Success ||
        !data) {
      continue;
    }
    // Xlib hands out 32-bit property items as longs, 8 bytes each on 64-bit systems, so the value
    // must be read as unsigned long and not as a 32-bit integer.
    const bool ours = format == 32 && items == 1 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid;
    XFree(data);
    XWindowAttributes attributes;
    if (ours &&
        (!viewable || (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable))) {
      found.push_back(children[i]);
    }
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

// The condition is tested before the clock, so it is asked at least once even with a zero timeout,
// and once more after the sleep that crosses the deadline. The steady clock keeps changes of the
// system time out of the wait.
bool WaitFor(const std::function<bool()>& done, milliseconds timeout, milliseconds every) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(every);
  }
}

// --- XChild ---------------------------------------------------------------------------

XChild::XChild(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& workdir,
               const std::string& display) {
  const std::string base = TempBase("xchild");
  outPath_ = base + ".out";
  errPath_ = base + ".err";
  // The output paths are set before the fork, so the child opens the same files that Out() and
  // Err() later read in the parent.
  pid_ = ::fork();
  if (pid_ == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // The change of directory comes before execv, so a relative program path is resolved against
    // `workdir`. A failure shows up as exit code 126, and a failed execv as 127, just like codes
    // of the program itself.
    if (::chdir(workdir.c_str()) != 0) ::_exit(126);
    ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
}

XChild::~XChild() {
  // Once `exit_` is set the child has been reaped and its pid may belong to another process, so it
  // must not be signalled. Otherwise the wait after the kill keeps a zombie from staying behind.
  if (pid_ > 0 && !exit_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::filesystem::remove(outPath_);
  std::filesystem::remove(errPath_);
}

// Never blocks. A child can be reaped only once, so the first result is kept in `exit_` and later
// calls answer from there without asking the kernel again.
std::optional<int> XChild::ExitCode() {
  if (exit_ || pid_ <= 0) return exit_;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) exit_ = DecodeStatus(status);
  return exit_;
}

std::optional<int> XChild::WaitExit(milliseconds timeout) {
  // The answer of the wait is not needed: ExitCode() leaves its result in `exit_`, which is still
  // empty after a timeout.
  WaitFor([&] { return ExitCode().has_value(); }, timeout, milliseconds(10));
  return exit_;
}

std::string XChild::Out() const { return ReadAll(outPath_); }
std::string XChild::Err() const { return ReadAll(errPath_); }

// --- XSession ------------------------------------------------------------------------

XSession::XSession(int width, int height) {
  int fds[2];
  if (::pipe(fds) != 0) {
    why_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ = ::fork();
  if (server_ == 0) {
    ::close(fds[0]);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    const std::string fd = std::to_string(fds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // The server writes its display number once it accepts connections.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // One deadline covers the whole number: the time left is worked out anew before each poll, so a
  // line arriving in pieces does not extend the wait.
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (number.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) break;
    char buf[32];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    // The parent has closed its write end, so a server that exits brings end of file here and ends
    // the loop at once rather than after the full wait.
    if (n <= 0) break;
    number.append(buf, std::size_t(n));
  }
  ::close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    // A server that could not even be started has ended (or is about to) with 127.
    int status = 0;
    const bool ended =
        WaitFor([&] { return ::waitpid(server_, &status, WNOHANG) == server_; }, kPatience, milliseconds(10));
    if (ended) {
      // The wait above has reaped the server, so the destructor must neither signal nor wait for
      // that pid. In the branch below `server_` stays set, and the destructor ends the slow
      // server.
      server_ = -1;
      missing_ = WIFEXITED(status) && WEXITSTATUS(status) == 127;
      why_ = missing_ ? "Xvfb is not installed" : "Xvfb ended at once";
    } else {
      why_ = "Xvfb did not start in time";
    }
    return;
  }
  // The newline marks the number as complete: "12\n" becomes ":12", while a bare "1" would still
  // have been read on.
  name_ = ":" + number.substr(0, number.find('\n'));
  display_ = XOpenDisplay(name_.c_str());
  if (!display_) why_ = "cannot connect to Xvfb on " + name_;
  // Xlib's default handler ends the process on a request error, for example one about a window
  // that has just closed. The handler is shared by all connections of the process; with this one
  // the failed call merely reports failure to its caller.
  XSetErrorHandler(IgnoreXErrors);
}

XSession::~XSession() {
  // The connection is closed before the server is stopped, because Xlib treats a lost server as a
  // fatal error.
  if (display_) XCloseDisplay(Dpy(display_));
  if (server_ > 0) {
    ::kill(server_, SIGTERM);
    int status = 0;
    ::waitpid(server_, &status, 0);
  }
}

bool XSession::HasWindow(pid_t pid) { return !TopWindowsOf(Dpy(display_), pid, false).empty(); }

// Each poll overwrites `found`, so after a timeout it is 0. With several mapped windows the first
// in XQueryTree's order, the lowest in the stack, is taken.
unsigned long XSession::FindWindow(pid_t pid, milliseconds timeout) {
  unsigned long found = 0;
  WaitFor(
      [&] {
        const auto windows = TopWindowsOf(Dpy(display_), pid, true);
        found = windows.empty() ? 0 : windows.front();
        return found != 0;
      },
      timeout);
  return found;
}

// On failure both outputs keep the values they had.
bool XSession::WindowSize(unsigned long window, int* width, int* height) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(Dpy(display_), window, &attributes)) return false;
  *width = attributes.width;
  *height = attributes.height;
  return true;
}

bool XSession::Capture(unsigned long window, FrameImage& out, std::string* why) {
  Display* d = Dpy(display_);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, window, &a)) {
    if (why) *why = "the window is gone";
    return false;
  }
  const int width = a.width, height = a.height;
  // The server refuses this for a window that is unmapped or reaches beyond the screen, and the
  // result is then null. That is why the message below gives size, place and map state.
  XImage* image = XGetImage(d, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) {
    if (why) {
      *why = "the window (" + std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(a.x) +
             "," + std::to_string(a.y) + (a.map_state == IsViewable ? ", viewable" : ", not viewable") +
             ") cannot be read";
    }
    return false;
  }
  out.width = width;
  out.height = height;
  out.pixels.resize(std::size_t(width) * std::size_t(height));
  // Each mask's lowest set bit says where its 8-bit component sits.
  const auto shiftOf = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++s;
    }
    return s;
  };
  const int rs = shiftOf(image->red_mask), gs = shiftOf(image->green_mask), bs = shiftOf(image->blue_mask);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      // Rows follow each other without padding. Each component is shifted down to its low bits and
      // then packed as red, green, blue, whatever order the server uses.
      out.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = std::uint32_t(
          ((p & image->red_mask) >> rs) << 16 | ((p & image->green_mask) >> gs) << 8 | ((p & image->blue_mask) >> bs));
    }
  }
  XDestroyImage(image);
  return true;
}

std::string XSession::WindowTitle(unsigned long window) {
  Display* d = Dpy(display_);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The length counts units of 4 bytes, so at most 4096 bytes of the title are read. A property of
  // another type yields no items and so an empty title.
  if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &items, &after, &data) == Success &&
      data && format == 8)
    title.assign(reinterpret_cast<const char*>(data), items);
  if (data) XFree(data);
  return title;
}

// This only asks: the program receives WM_DELETE_WINDOW and decides itself when to close, so a
// caller has to wait for the effect.
void XSession::Close(unsigned long window) {
  Display* d = Dpy(display_);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. The flush after
  // it matters, since Xlib would otherwise keep the request in its buffer.
  XSendEvent(d, window, False, NoEventMask, &e);
  XFlush(d);
}

bool XSession::BindKeysym(const std::string& name) {
  Display* d = Dpy(display_);
  const KeySym sym = XStringToKeysym(name.c_str());
  if (sym == NoSymbol) return false;
  int low = 0, high = 0;
  XDisplayKeycodes(d, &low, &high);
  int perCode = 0;
  KeySym* map = XGetKeyboardMapping(d, KeyCode(low), high - low + 1, &perCode);
  if (!map) return false;
  int freeCode = 0;
  // A key is free when all its `perCode` entries are NoSymbol. The map is one flat array starting
  // at `low`: with low 8 and 7 entries per key, code 10 owns entries 14 to 20.
  for (int code = high; code >= low && !freeCode; --code) {
    bool used = false;
    for (int i = 0; i < perCode; ++i) used = used || map[(code - low) * perCode + i] != NoSymbol;
    if (!used) freeCode = code;
  }
  XFree(map);
  if (!freeCode) return false;
  // The same symbol is set without and with Shift, so the state of Shift does not change what the
  // key types.
  KeySym syms[2] = {sym, sym};
  XChangeKeyboardMapping(d, freeCode, 2, syms, 1);
  // Waits until the server has handled the change, so that a key typed right after this returns
  // finds the new mapping.
  XSync(d, False);
  return true;
}

bool XSession::Xdotool(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunAndWait(argv, name_) == 0;
}

// --- MapWatch ----------------------------------------------------------------------

MapWatch::MapWatch(const XSession& session) {
  Display* d = XOpenDisplay(session.name().c_str());
  if (!d) return;
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  // After this round trip the selection is in force, so windows mapped once the constructor has
  // returned are noticed. `display_` is set only then, and stays null when connecting failed.
  XSync(d, False);
  display_ = d;
}

MapWatch::~MapWatch() {
  if (display_) XCloseDisplay(Dpy(display_));
}

bool MapWatch::AnyMapped() {
  Display* d = Dpy(display_);
  // The round trip brings notices the server has already sent into the local queue; the check
  // after it looks there without blocking.
  XSync(d, False);
  XEvent e;
  return XCheckTypedEvent(d, MapNotify, &e);
}

// --- FullScreenManager ---------------------------------------------------------------

namespace {

constexpr long kNetWmStateRemove = 0, kNetWmStateAdd = 1, kNetWmStateToggle = 2;

// Looks at the first 64 atoms of the list at most. A missing property, a vanished window or a
// format other than 32 counts as not having the atom.
bool HasAtom(Display* d, Window w, Atom property, Atom value) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 64, False, XA_ATOM, &type, &format, &items, &after, &data) != Success ||
      !data) {
    return false;
  }
  bool found = false;
  for (unsigned long i = 0; i < items && format == 32; ++i) found = found || reinterpret_cast<Atom*>(data)[i] == value;
  XFree(data);
  return found;
}

}  // namespace

FullScreenManager::FullScreenManager(const XSession& session) {
  Display* d = XOpenDisplay(session.name().c_str());
  if (!d) return;
  XSetErrorHandler(IgnoreXErrors);
  // Map notices of the top-level windows, and the client messages sent to the root.
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);
  display_ = d;
  // Started last, because Run() reads `display_` at once. From here on only that thread uses the
  // connection, until the destructor has joined it.
  thread_ = std::thread([this] { Run(); });
}

FullScreenManager::~FullScreenManager() {
  stop_ = true;
  // The thread sees `stop_` after its current poll, which lasts 10 ms at most. The connection may
  // be closed only after the join, as Run() uses it until it returns.
  if (thread_.joinable()) thread_.join();
  if (display_) XCloseDisplay(Dpy(display_));
}

void FullScreenManager::Run() {
  Display* d = Dpy(display_);
  const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
  const Atom fullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
  const int screenWidth = DisplayWidth(d, DefaultScreen(d)), screenHeight = DisplayHeight(d, DefaultScreen(d));
  struct Place {
    int x, y, width, height;
  };
  std::vector<std::pair<Window, Place>> before;  // where each full-screen window was
  auto enter = [&](Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return;
    // A window that already covers the screen has no former place worth keeping. This also
    // protects the saved place when full screen is asked for twice: the second request finds the
    // window at full size and adds nothing.
    if (a.width != screenWidth || a.height != screenHeight || a.x != 0 || a.y != 0) {
      before.push_back({w, {a.x, a.y, a.width, a.height}});
    }
    XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&fullscreen), 1);
    XMoveResizeWindow(d, w, 0, 0, unsigned(screenWidth), unsigned(screenHeight));
  };
  // A window without a saved place, such as one created at screen size, loses the state but keeps
  // its size.
  auto leave = [&](Window w) {
    XDeleteProperty(d, w, state);
    for (auto it = before.begin(); it != before.end(); ++it) {
      if (it->first != w) continue;
      XMoveResizeWindow(d, w, it->second.x, it->second.y, unsigned(it->second.width), unsigned(it->second.height));
      before.erase(it);
      break;
    }
  };
  while (!stop_) {
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      // A window may set the state before it is shown, and then sends no message; the property is
      // therefore read when it is mapped.
      if (e.type == MapNotify && HasAtom(d, e.xmap.window, state, fullscreen)) {
        enter(e.xmap.window);
      } else if (e.type == ClientMessage && e.xclient.message_type == state &&
                 (Atom(e.xclient.data.l[1]) == fullscreen || Atom(e.xclient.data.l[2]) == fullscreen)) {
        const Window w = e.xclient.window;
        const long action = e.xclient.data.l[0];
        // Read once, before anything changes: if it were read again after enter(), a toggle would
        // enter full screen and leave it straight away.
        const bool isFull = HasAtom(d, w, state, fullscreen);
        if (action == kNetWmStateAdd || (action == kNetWmStateToggle && !isFull)) enter(w);
        if (action == kNetWmStateRemove || (action == kNetWmStateToggle && isFull)) leave(w);
      }
      XFlush(d);
    }
    // Sleeps until the server sends something, but wakes after 10 ms in any case to look at
    // `stop_`.
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    ::poll(&p, 1, 10);
  }
}

// --- Comparing pictures -----------------------------------------------------------------

long CountMismatches(const FrameImage& window, ShownRect shown, const FrameImage& frame, std::string* where) {
  if (frame.width <= 0 || frame.height <= 0 || shown.width <= 0 || shown.height <= 0) return -1;
  if (shown.x < 0 || shown.y < 0 || shown.x + shown.width > window.width || shown.y + shown.height > window.height) {
    return -1;
  }
  long bad = 0;
  for (int fy = 0; fy < frame.height; ++fy) {
    // Doubling both sides gives the centre in whole numbers. For a frame 240 high shown 720 high,
    // row 0 maps to 720 / 480 = 1, the middle of rows 0 to 2, and row 239 to 718, still inside.
    // The 64-bit factor keeps the product from overflowing.
    const int wy = shown.y + int((2LL * fy + 1) * shown.height / (2LL * frame.height));
    for (int fx = 0; fx < frame.width; ++fx) {
      const int wx = shown.x + int((2LL * fx + 1) * shown.width / (2LL * frame.width));
      const std::uint32_t seen = window.At(wx, wy);
      if (seen == frame.At(fx, fy)) continue;
      // Counts each mismatch but describes only the first; `*where` is left alone when there is
      // none.
      if (bad++ == 0 && where) {
        char text[160];
        std::snprintf(text, sizeof text, "frame pixel (%d,%d) is %06X, the window shows %06X at (%d,%d)", fx, fy,
                      frame.At(fx, fy), seen, wx, wy);
        *where = text;
      }
    }
  }
  return bad;
}

// The sampling is the same as in CountMismatches; only the test of a pixel differs. A pixel counts
// once, however many of its channels are off.
long CountBlendMismatches(const FrameImage& window, ShownRect shown, const FrameImage& frame, double ownWeight,
                          std::string* where) {
  if (frame.width <= 0 || frame.height <= 0 || shown.width <= 0 || shown.height <= 0) return -1;
  if (shown.x < 0 || shown.y < 0 || shown.x + shown.width > window.width || shown.y + shown.height > window.height) {
    return -1;
  }
  // Slack for the rounding of the blend, in channel units.
  constexpr int kSlack = 2;
  auto channel = [](std::uint32_t rgb, int shift) { return int(rgb >> shift) & 0xFF; };
  long bad = 0;
  for (int fy = 0; fy < frame.height; ++fy) {
    const int wy = shown.y + int((2LL * fy + 1) * shown.height / (2LL * frame.height));
    for (int fx = 0; fx < frame.width; ++fx) {
      const int wx = shown.x + int((2LL * fx + 1) * shown.width / (2LL * frame.width));
      const std::uint32_t seen = window.At(wx, wy);
      const std::uint32_t own = frame.At(fx, fy);
      bool fits = true;
      for (int shift : {0, 8, 16}) {
        const int s = channel(seen, shift), o = channel(own, shift);
        // The range starts from the pixel's own value and widens over the up to eight neighbours
        // inside the frame; `farthest` is the largest step from the own value to one of them.
        int low = o, high = o, farthest = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int x = fx + dx, y = fy + dy;
            if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) continue;
            const int v = channel(frame.At(x, y), shift);
            low = std::min(low, v);
            high = std::max(high, v);
            farthest = std::max(farthest, std::abs(v - o));
          }
        }
        // Two limits hold together: the value stays within the neighbourhood's range, and the
        // neighbours pull it by no more than their share. With own value 100, one neighbour at 200
        // and `ownWeight` 0.5, the pull may be 0.5 * 100 + 2 = 52, so 152 passes and 153 does not.
        // In a flat area `farthest` is 0 and only the slack remains.
        if (s < low - kSlack || s > high + kSlack || std::abs(s - o) > (1 - ownWeight) * farthest + kSlack)
          fits = false;
      }
      if (fits) continue;
      if (bad++ == 0 && where) {
        char text[160];
        std::snprintf(text, sizeof text, "frame pixel (%d,%d) is %06X, the window shows %06X at (%d,%d)", fx, fy, own,
                      seen, wx, wy);
        *where = text;
      }
    }
  }
  return bad;
}

}  // namespace klv5::test
