// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/window/window_backend.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "klv5_window_icon.h"  // drawn at build time (dist/CMakeLists.txt)
#include "platform/backends/desktop/display_geometry.h"
#include "platform/backends/realtime/realtime_backend.h"
#include "platform/backends/window/sdl_keys.h"
#include "platform/backends/window/window_screenshot.h"
#include "platform/backends/window/x11_error_filter.h"
#include "platform/host/dos_file_places.h"
#include "platform/host/host_signals.h"
#include "platform/pc/machine.h"
#include "platform/pc/screen_watch.h"
#include "platform/render/frame_renderer.h"

namespace klv5 {
namespace {

constexpr Nanos kMs = kNsPerMs;
// The longest one sleep in SDL lasts, so that a signal is noticed soon even if the event
// wait goes on sleeping after it.
constexpr Nanos kLongestSleep = 250 * kMs;
// Presents are paced a little under the refresh interval, so that one due at a refresh is
// never put off to the next.
constexpr Nanos kPaceSlack = kMs;
constexpr int kDefaultRefreshHz = 60;
constexpr std::size_t kMaxLatencySamples = 10000;

double MsBetween(Nanos from, Nanos to) { return double(to - from) / double(kMs); }

bool IsModifierKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK: return true;
    default: return false;
  }
}

bool IsCloseEvent(const SDL_Event& e) {
  return e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
}

class WindowBackend final : public RealtimeBackend {
 public:
  explicit WindowBackend(const PlatformOptions& options) : options_(options) {
    SetHostAudio(options.audio != HostAudio::None);
  }
  ~WindowBackend() override {
    CloseWindow();
#if !defined(KLV5_ADDRESS_SANITIZER)
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();  // the sound output may still use SDL
#endif
    // Sanitizer builds keep SDL to the process end: shutting it down unloads the graphics
    // driver, whose own leftovers the leak checker could then neither name nor tell from ours.
  }

  void WaitUntil(Machine& machine, Nanos deadline) override;
  void PollInput(Machine& machine, bool idle) override;
  void BeforeMouseQuery(Machine& machine) override;
  void WaitForKey(Machine& machine) override;
  void ProgramEnded(Machine& machine, int exitCode) override;

  BackendStats Stats() const override {
    BackendStats stats = stats_;
    stats.lateAudioBuffers = RealtimeBackend::Stats().lateAudioBuffers;
    return stats;
  }

 protected:
  void TakeHostEvents(Machine& machine, Nanos deadline) override;
  void Present(Machine& machine) override;

 private:
  // Opens the window at the program's first wait or poll; a window that cannot open ends
  // the run (the caller's CheckCancel throws).
  void EnsureWindow(Machine& machine);
  bool OpenWindow(Machine& machine, std::string* why);
  void CloseWindow();
  // The next event, waiting for it until `deadline`; false at the deadline or on a signal.
  // A `precise` wait ends at the deadline itself (the program's own waits); another may end
  // up to a millisecond after it, which saves a wake-up.
  bool NextEvent(SDL_Event& e, Nanos deadline, bool precise);
  // Takes the events there are, waiting for the first until `deadline`.
  void TakeEvents(Machine& machine, Nanos deadline, bool precise);
  void Handle(Machine& machine, const SDL_Event& e);
  bool HandleWindowEvent(const SDL_Event& e);
  void Type(Machine& machine, KeyStroke key);
  void RunCommand(Machine& machine, WindowCommand command);
  // The title says whether the window records.
  void ShowRecordingInTitle();
  void RecordingEnded() override { ShowRecordingInTitle(); }
  // When to wake up at the latest before `limit` for the screen's sake: a held-back present,
  // the next blink or cursor phase.
  Nanos NextWake(Nanos limit) const;
  bool Upload();
  // Draws the frame into `prescaled_` at the whole multiples of `placement`; false when the
  // renderer cannot draw into a texture.
  bool Prescale(const FramePlacement& placement);
  void Draw();
  void UpdateRefresh();
  int ShownHeightInWindow() const;

  PlatformOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;  // the frame as rendered
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  SDL_Texture* prescaled_ = nullptr;  // the frame at whole multiples, scaled smoothly from there
  PixelSize prescaledSize_;
  bool prescaleFailed_ = false;
  FrameImage image_;
  ScreenWatch watch_;
  bool windowFailed_ = false;
  bool closed_ = false;      // the close button was used
  bool redraw_ = false;      // the window needs its picture again (exposed, resized)
  bool presentDue_ = false;  // a present was held back by the pacing
  Nanos refreshNs_ = kNsPerSecond / kDefaultRefreshHz;
  Nanos nextPresentAt_ = 0;
  Nanos lastLookAt_ = -kNsPerSecond;  // when the event queue was last found empty or emptied
  bool pointerKnown_ = false;
  int pointerY_ = 0;
  PointerScaler pointer_;
  int nextShot_ = 1;
  bool keyAwaitingFrame_ = false;
  Nanos keyAt_ = 0;
  BackendStats stats_;
};

// --- The program's waits and polls ------------------------------------------------------

void WindowBackend::WaitUntil(Machine& machine, Nanos deadline) {
  EnsureWindow(machine);
  machine.CheckCancel();
  Present(machine);
  while (Now() < deadline) {
    TakeHostEvents(machine, NextWake(deadline));
    machine.CheckCancel();
    Present(machine);
  }
}

void WindowBackend::BeforeMouseQuery(Machine& machine) {
  // Events that came since the last look a moment ago wait for the next one.
  if (Now() - lastLookAt_ < kMs) return;
  TakeEvents(machine, 0, false);
}

void WindowBackend::PollInput(Machine& machine, bool idle) {
  EnsureWindow(machine);
  machine.CheckCancel();
  Present(machine);
  // A poll loop at rest runs once a frame; a millisecond either way does not matter to it.
  TakeEvents(machine, idle ? NextWake(NextRetraceStart(Now())) : 0, false);
}

void WindowBackend::WaitForKey(Machine& machine) {
  EnsureWindow(machine);
  machine.CheckCancel();
  while (!machine.KeyPending()) {
    Present(machine);
    TakeEvents(machine, NextWake(Now() + kLongestSleep), false);
    machine.CheckCancel();
  }
}

void WindowBackend::ProgramEnded(Machine& machine, int /*exitCode*/) {
  RecordDue(machine);
  StopRecording();
  if (!window_ || closed_) {
    CloseWindow();
    return;
  }
  // The last screen stays until a key, a click or the close button; the title says so.
  const std::string title = "klv5 - " + (options_.closingNote.empty() ? std::string() : options_.closingNote + " - ") +
                            "press a key to close";
  SDL_SetWindowTitle(window_, title.c_str());
  nextPresentAt_ = 0;
  Present(machine);
  SDL_Event e;
  for (;;) {
    if (PendingTerminationSignal() != 0) break;
    Present(machine);
    if (!NextEvent(e, NextWake(Now() + kLongestSleep), false)) continue;
    if (IsCloseEvent(e) || e.type == SDL_MOUSEBUTTONDOWN) break;
    if (HandleWindowEvent(e)) continue;
    if (e.type == SDL_KEYDOWN && !e.key.repeat && !IsModifierKey(e.key.keysym.sym)) {
      const WindowCommand command = WindowCommandForKeyDown(e.key.keysym.sym, e.key.keysym.mod, e.key.keysym.scancode);
      if (command == WindowCommand::None) break;
      RunCommand(machine, command);
    }
  }
  CloseWindow();
}

void WindowBackend::TakeHostEvents(Machine& machine, Nanos deadline) { TakeEvents(machine, deadline, true); }

void WindowBackend::TakeEvents(Machine& machine, Nanos deadline, bool precise) {
  SDL_Event e;
  if (!NextEvent(e, deadline, precise)) return;
  do { Handle(machine, e); } while (SDL_PollEvent(&e));
}

bool WindowBackend::NextEvent(SDL_Event& e, Nanos deadline, bool precise) {
  bool got = false;
  for (;;) {
    const Nanos now = Now();
    if (now >= deadline || PendingTerminationSignal() != 0) {
      got = now >= deadline && SDL_PollEvent(&e) != 0;
      break;
    }
    const Nanos left = precise ? deadline - now : (deadline - now + kMs - 1) / kMs * kMs;
    if (left < kMs) {
      // SDL waits in whole milliseconds; the last fraction is slept on the clock, and what
      // comes meanwhile is taken at the next look.
      SleepUntil(deadline);
      break;
    }
    const Nanos chunk = std::min(left, kLongestSleep);
    if (!window_ || (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED))) {
      // SDL sleeps on the display's connection only while a window shows; otherwise it
      // would look every millisecond. A hidden window looks at each retrace instead.
      SleepUntil(now + std::min(chunk, kFrameNs));
      if (SDL_PollEvent(&e)) {
        got = true;
        break;
      }
      continue;
    }
    if (SDL_WaitEventTimeout(&e, int(chunk / kMs))) {
      got = true;
      break;
    }
    if (!precise && chunk == left) break;  // the deadline has come, near enough
  }
  lastLookAt_ = Now();
  return got;
}

Nanos WindowBackend::NextWake(Nanos limit) const {
  Nanos wake = std::min(limit, Now() + kLongestSleep);
  if (!window_) return wake;
  if (presentDue_ || redraw_) return std::min(wake, nextPresentAt_);
  // Present left nothing due, so the screen is the one last shown.
  if (const auto frame = watch_.NextBlinkChangeOfShown(FrameAt(Now()))) wake = std::min(wake, Nanos(*frame) * kFrameNs);
  return wake;
}

// --- Host events ------------------------------------------------------------------------

bool WindowBackend::HandleWindowEvent(const SDL_Event& e) {
  if (e.type != SDL_WINDOWEVENT) return false;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: redraw_ = true; break;
    case SDL_WINDOWEVENT_LEAVE: pointerKnown_ = false; break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED: UpdateRefresh(); break;
    default: break;
  }
  return true;
}

void WindowBackend::Handle(Machine& machine, const SDL_Event& e) {
  if (IsCloseEvent(e)) {
    closed_ = true;
    machine.RequestCancel(0);
    return;
  }
  if (HandleWindowEvent(e)) return;
  switch (e.type) {
    case SDL_KEYDOWN: {
      const WindowCommand command = WindowCommandForKeyDown(e.key.keysym.sym, e.key.keysym.mod, e.key.keysym.scancode);
      if (command != WindowCommand::None) {
        if (!e.key.repeat) RunCommand(machine, command);
      } else if (const auto key = BiosKeyForKeyDown(e.key.keysym.sym, e.key.keysym.mod)) {
        Type(machine, *key);
      }
      break;
    }
    case SDL_TEXTINPUT:
      for (const KeyStroke& key : BiosKeysForText(e.text.text)) Type(machine, key);
      break;
    case SDL_MOUSEWHEEL: {
      int notches = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      for (const KeyStroke& key : BiosKeysForWheel(notches)) Type(machine, key);
      break;
    }
    case SDL_MOUSEMOTION:
      if (pointerKnown_) {
        const int units = pointer_.Step(e.motion.y - pointerY_, ShownHeightInWindow());
        if (units != 0) machine.mouse().MoveBy(0, units);
      } else {
        pointer_.Reset();
      }
      pointerY_ = e.motion.y;
      pointerKnown_ = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      if (e.button.button == SDL_BUTTON_LEFT) machine.mouse().SetButton(0, down);
      else if (e.button.button == SDL_BUTTON_RIGHT) machine.mouse().SetButton(1, down);
      else if (e.button.button == SDL_BUTTON_MIDDLE) machine.mouse().SetButton(2, down);
      break;
    }
    default: break;
  }
}

void WindowBackend::Type(Machine& machine, KeyStroke key) {
  machine.TypeKey(key);
  if (!keyAwaitingFrame_) {
    keyAwaitingFrame_ = true;
    keyAt_ = Now();
  }
}

void WindowBackend::RunCommand(Machine& machine, WindowCommand command) {
  if (!window_) return;
  if (command == WindowCommand::ToggleFullscreen) {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      std::fprintf(stderr, "klv5: cannot switch full screen: %s\n", SDL_GetError());
    }
    redraw_ = true;
  } else if (command == WindowCommand::ToggleRecording) {
    if (IsRecording()) {
      StopRecording();
    } else {
      // The next free klvrecN.mkv beside the issue (or in its state directory), made
      // here first so that no file is ever written over.
      std::string error;
      const std::string dir = DirectoryForNewFiles();
      for (int n = 0; n < 10000; ++n) {
        const std::string path = (dir.empty() ? std::string() : dir + "/") + "klvrec" + std::to_string(n) + ".mkv";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
          if (errno == EEXIST) continue;
          error = path + ": " + std::strerror(errno);
          break;
        }
        ::close(fd);
        if (!StartRecording(path, options_.recordHeight, &error)) ::unlink(path.c_str());
        else error.clear();
        break;
      }
      if (!error.empty()) std::fprintf(stderr, "klv5: no recording: %s\n", error.c_str());
    }
    ShowRecordingInTitle();
  } else if (command == WindowCommand::Screenshot) {
    FrameImage shot;
    RenderFrame(machine.vga(), FrameAt(Now()), shot);
    std::string error;
    // Beside the issue, or in its state directory when the issue's own is read-only.
    if (const auto path = SaveScreenshot(DirectoryForNewFiles(), shot, &nextShot_, &error)) {
      std::fprintf(stderr, "klv5: screenshot saved as %s\n", path->c_str());
    } else {
      std::fprintf(stderr, "klv5: no screenshot: %s\n", error.c_str());
    }
  }
}

// --- The window and its picture ---------------------------------------------------------

void WindowBackend::ShowRecordingInTitle() {
  if (!window_) return;
  const std::string title = IsRecording() ? "klv5 - recording " + RecordingPath() : "klv5";
  SDL_SetWindowTitle(window_, title.c_str());
}

void WindowBackend::EnsureWindow(Machine& machine) {
  if (window_ || windowFailed_) return;
  std::string why;
  if (OpenWindow(machine, &why)) return;
  windowFailed_ = true;
  CloseWindow();
  std::fprintf(stderr, "klv5: cannot open the window: %s\n", why.c_str());
  machine.RequestCancel(1);
}

bool WindowBackend::OpenWindow(Machine& machine, std::string* why) {
  RenderFrame(machine.vga(), FrameAt(Now()), image_);
  PixelSize desktop;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) desktop = {usable.w, usable.h};
  const StartSize start = StartWindowSize(image_.width, options_.scale, desktop);
  const PixelSize size = start.size;
  if (options_.scale >= 1 && start.scale != options_.scale) {
    const std::string used =
        start.scale >= 1 ? std::to_string(start.scale) : std::to_string(size.width) + "x" + std::to_string(size.height);
    std::fprintf(stderr, "klv5: --scale=%d does not fit the desktop (%dx%d); using %s\n", options_.scale, desktop.width,
                 desktop.height, used.c_str());
  }
  // Hidden until the renderer is there: an OpenGL renderer makes SDL create the window anew.
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("klv5", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height, flags);
  if (!window_) {
    *why = SDL_GetError();
    return false;
  }
  if (IsRecording()) ShowRecordingInTitle();
  // The icon the desktop shows for the window.
  if (SDL_Surface* icon =
          SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(kWindowIconPixels), kWindowIconSize,
                                             kWindowIconSize, 32, kWindowIconSize * 4, SDL_PIXELFORMAT_RGB888)) {
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  }
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    *why = std::string("no renderer: ") + SDL_GetError();
    return false;
  }
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.name) stats_.renderer = info.name;
  const PixelSize smallest = ShownSize(320);
  SDL_SetWindowMinimumSize(window_, smallest.width, smallest.height);
  SDL_ShowWindow(window_);
  SDL_ShowCursor(SDL_DISABLE);  // over the window only
  SDL_StartTextInput();
  UpdateRefresh();
  redraw_ = true;
  return true;
}

void WindowBackend::CloseWindow() {
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  prescaled_ = nullptr;
  prescaledSize_ = {};
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  textureWidth_ = textureHeight_ = 0;
}

void WindowBackend::UpdateRefresh() {
  SDL_DisplayMode mode{};
  const int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
  int hz = kDefaultRefreshHz;
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0) hz = mode.refresh_rate;
  stats_.refreshHz = hz;
  refreshNs_ = kNsPerSecond / hz;
}

void WindowBackend::Present(Machine& machine) {
  RecordDue(machine);
  if (!window_) return;
  const Nanos start = Now();
  if (start < nextPresentAt_) {
    presentDue_ = true;
    return;
  }
  presentDue_ = false;
  const std::uint64_t frame = FrameAt(start);
  const ScreenChange change = watch_.Compare(machine.vga(), frame);
  if (change == ScreenChange::None && !redraw_) {
    // A key that the program took without changing the screen has no frame to wait for.
    if (keyAwaitingFrame_ && !machine.KeyPending()) keyAwaitingFrame_ = false;
    return;
  }
  if (change != ScreenChange::None) {
    RenderFrame(machine.vga(), frame, image_);
    if (!Upload()) {
      std::fprintf(stderr, "klv5: cannot show the frame: %s\n", SDL_GetError());
      machine.RequestCancel(1);
      return;
    }
    watch_.Note(machine.vga(), frame);
  }
  Draw();
  SDL_RenderPresent(renderer_);
  redraw_ = false;
  const Nanos end = Now();
  nextPresentAt_ = start + refreshNs_ - kPaceSlack;

  ++stats_.presents;
  stats_.presentMsTotal += MsBetween(start, end);
  stats_.presentMsMax = std::max(stats_.presentMsMax, MsBetween(start, end));
  if (change == ScreenChange::Content && keyAwaitingFrame_) {
    if (stats_.keyToPresentMs.size() < kMaxLatencySamples) stats_.keyToPresentMs.push_back(MsBetween(keyAt_, end));
    keyAwaitingFrame_ = false;
  }
}

bool WindowBackend::Upload() {
  if (!texture_ || textureWidth_ != image_.width || textureHeight_ != image_.height) {
    if (texture_) SDL_DestroyTexture(texture_);
    textureWidth_ = textureHeight_ = 0;
    texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, image_.width, image_.height);
    if (!texture_) return false;
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    textureWidth_ = image_.width;
    textureHeight_ = image_.height;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return false;
  const std::size_t rowBytes = std::size_t(image_.width) * sizeof(std::uint32_t);
  for (int y = 0; y < image_.height; ++y) {
    std::memcpy(static_cast<std::uint8_t*>(pixels) + std::size_t(y) * std::size_t(pitch),
                image_.pixels.data() + std::size_t(y) * std::size_t(image_.width), rowBytes);
  }
  SDL_UnlockTexture(texture_);
  return true;
}

bool WindowBackend::Prescale(const FramePlacement& placement) {
  if (prescaleFailed_) return false;
  const PixelSize size{textureWidth_ * placement.prescale.width, textureHeight_ * placement.prescale.height};
  if (!prescaled_ || !(prescaledSize_ == size)) {
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    prescaledSize_ = {};
    prescaled_ =
        SDL_RenderTargetSupported(renderer_)
            ? SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, size.width, size.height)
            : nullptr;
    if (!prescaled_ || SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear) != 0) {
      // Shown directly then, nearest neighbour all the way.
      std::fprintf(stderr, "klv5: the picture is scaled without smoothing: %s\n",
                   prescaled_ ? SDL_GetError() : "the renderer cannot draw into a texture");
      if (prescaled_) SDL_DestroyTexture(prescaled_);
      prescaled_ = nullptr;
      prescaleFailed_ = true;
      return false;
    }
    prescaledSize_ = size;
  }
  // Drawn anew each time: a renderer may lose what its target textures hold.
  if (SDL_SetRenderTarget(renderer_, prescaled_) != 0) return false;
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  return true;
}

void WindowBackend::Draw() {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const FramePlacement placement =
      texture_ ? PlaceFrame({textureWidth_, textureHeight_}, {width, height}) : FramePlacement{};
  const PixelRect r = placement.destination;
  const bool shown = r.width > 0 && r.height > 0;
  const bool prescaled = shown && Prescale(placement);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (!shown) return;
  const SDL_Rect target{r.x, r.y, r.width, r.height};
  SDL_RenderCopy(renderer_, prescaled ? prescaled_ : texture_, nullptr, &target);
}

int WindowBackend::ShownHeightInWindow() const {
  if (!window_ || !renderer_) return 0;
  int windowWidth = 0, windowHeight = 0, outputWidth = 0, outputHeight = 0;
  SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  if (outputHeight <= 0) return 0;
  const PixelRect r = FitFrame(textureWidth_ > 0 ? textureWidth_ : image_.width, {outputWidth, outputHeight});
  return int((long long)r.height * windowHeight / outputHeight);
}

}  // namespace

#if defined(KLV5_ADDRESS_SANITIZER)
// SDL's input method support opens D-Bus, which keeps a buffer it never frees; the leak
// checker of sanitizer builds is told so, quietly.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

bool DesktopDisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

std::unique_ptr<Backend> OpenWindowBackend(const PlatformOptions& options, std::string* why) {
  // Termination signals are the machine's to handle; the screen saver may run as ever.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // SDL_VIDEODRIVER names a driver on purpose (an offscreen one, a console); without it the
  // window needs a desktop, and SDL is kept from falling back to one of its invisible
  // drivers, which would only hide the PC.
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  const bool driverChosen = chosen && *chosen;
  if (!driverChosen) {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasX = x && *x, hasWayland = wayland && *wayland;
    if (!hasX && !hasWayland) {
      if (why) *why = "no desktop display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
      return nullptr;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, hasX && hasWayland ? "x11,wayland" : hasX ? "x11" : "wayland");
  }
  InstallX11ErrorFilter();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (why) {
      const char* x = std::getenv("DISPLAY");
      *why = std::string("SDL cannot open the display") + (x && *x ? std::string(" ") + x : std::string()) + ": " +
             SDL_GetError();
    }
    return nullptr;
  }
  auto backend = std::make_unique<WindowBackend>(options);
  backend->StartAskedRecordings(options.audioOut, options.record, options.recordHeight);
  return backend;
}

}  // namespace klv5
