// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/terminal/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backends/terminal/kitty_picture.h"
#include "platform/backends/terminal/sixel_picture.h"
#include "platform/host/crash_cleanup.h"
#include "platform/host/host_signals.h"
#include "platform/pc/machine.h"
#include "platform/render/frame_renderer.h"

namespace klv5 {
namespace {

// Mouse reports with motion, in SGR form; a terminal that lacks one mode keeps the last one
// it knows.
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
// Colours, the cursor and mouse reports as a shell expects them.
constexpr char kReset[] = "\x1b[0m\x1b[?25h\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

// Longest sleep between two looks at the clock: bounds how late a signal taken by another
// thread is noticed.
constexpr Nanos kLongestSleep = 250 * kNsPerMs;

std::atomic<bool> g_resized{false};
extern "C" void NoteResize(int) { g_resized.store(true); }

// Stops asked for from outside (SIGTSTP: the terminal goes back to the shell first), and the
// continue after any stop (the terminal is taken over and drawn again).
std::atomic<bool> g_stopAsked{false};
std::atomic<bool> g_continued{false};
extern "C" void NoteStop(int) { g_stopAsked.store(true); }
extern "C" void NoteContinue(int) { g_continued.store(true); }

// --- The last line of defence: a terminal left raw by a crash or an exit nobody expected -
// Only async-signal-safe calls here: tcsetattr and write.
struct EmergencyRestore {
  std::atomic<bool> armed{false};
  std::atomic<bool> kitty{false};  // kitty's image may be shown
  int inFd = 0;
  int outFd = 1;
  termios saved{};
};
EmergencyRestore g_emergency;

void RestoreInEmergency() {
  if (!g_emergency.armed.exchange(false)) return;
  // A picture's string may have been cut off: it ends first.
  [[maybe_unused]] const ssize_t e = ::write(g_emergency.outFd, "\x1b\\", 2);
  if (g_emergency.kitty.load()) {
    [[maybe_unused]] const ssize_t k = ::write(g_emergency.outFd, kDeleteKittyImage, sizeof kDeleteKittyImage - 1);
  }
  [[maybe_unused]] const ssize_t n = ::write(g_emergency.outFd, kReset, sizeof kReset - 1);
  [[maybe_unused]] const ssize_t m = ::write(g_emergency.outFd, "\r\n", 2);
  ::tcsetattr(g_emergency.inFd, TCSAFLUSH, &g_emergency.saved);
}

bool g_defencesInstalled = false;

void InstallDefences() {
  if (g_defencesInstalled) return;
  g_defencesInstalled = true;
  InstallCrashHandlers();
  AddEmergencyCleanup(RestoreInEmergency);
  std::atexit(RestoreInEmergency);
}

void SetHandler(int sig, void (*handler)(int), struct sigaction* saved) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a sleep wakes up at once
  sigaction(sig, &action, saved);
}

bool SameTerminal(int fd, int screenFd) {
  struct stat a {
  }, b{};
  if (!::isatty(fd) || ::fstat(fd, &a) != 0 || ::fstat(screenFd, &b) != 0) return false;
  return a.st_rdev == b.st_rdev;
}

bool StartsWith(const char* text, const char* prefix) {
  return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

bool TerminalAvailable() { return ::isatty(0) && ::isatty(1); }

ColourMode ChooseColourMode(TerminalColors asked, const char* colorterm, const char* term) {
  if (asked == TerminalColors::TrueColor) return ColourMode::TrueColor;
  if (asked == TerminalColors::Palette256) return ColourMode::Palette256;
  if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourMode::TrueColor;
  }
  // Terminal descriptions that say they take direct colour.
  if (term && (std::strstr(term, "-direct") || std::strstr(term, "truecolor") || std::strstr(term, "24bit"))) {
    return ColourMode::TrueColor;
  }
  return ColourMode::Palette256;
}

GlyphRepertoire ChooseRepertoire(const char* term) {
  return StartsWith(term, "linux") ? GlyphRepertoire::Cp437 : GlyphRepertoire::BlockElements;
}

bool InsideMultiplexer(const char* tmux, const char* sty, const char* term) {
  return (tmux && *tmux) || (sty && *sty) || StartsWith(term, "screen") || StartsWith(term, "tmux");
}

bool DrawsCharactersOnly(const char* term) { return StartsWith(term, "linux"); }

TerminalGraphics ChooseGraphics(TerminalGraphics asked, const TerminalAbilities& abilities) {
  if (asked != TerminalGraphics::Auto) return asked;
  if (abilities.kitty) return TerminalGraphics::Kitty;
  if (abilities.sixel) return TerminalGraphics::Sixel;
  return TerminalGraphics::None;
}

std::unique_ptr<Backend> OpenTerminalBackend(const PlatformOptions& options, std::string* why) {
  if (!TerminalAvailable()) {
    if (why) *why = "standard input and output are not a terminal";
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  if (term && std::strcmp(term, "dumb") == 0) {
    if (why) *why = "TERM=dumb: this terminal cannot place the cursor or show colours";
    return nullptr;
  }
  TerminalSetup setup;
  setup.colours = ChooseColourMode(options.colors, std::getenv("COLORTERM"), term);
  setup.repertoire = ChooseRepertoire(term);
  setup.graphics = options.graphics;
  // The Linux console shows no pictures: with auto it is not asked either.
  setup.multiplexer = InsideMultiplexer(std::getenv("TMUX"), std::getenv("STY"), term) || DrawsCharactersOnly(term);
  auto backend = std::make_unique<TerminalBackend>(setup);
  backend->SetHostAudio(options.audio != HostAudio::None);
  backend->StartAskedRecordings(options.audioOut, options.record, options.recordHeight);
  return backend;
}

TerminalBackend::TerminalBackend(TerminalSetup setup)
    : setup_(setup), screen_(setup.colours), glyphs_(setup.repertoire) {}

TerminalBackend::~TerminalBackend() {
  if (takenOver_)
    LeaveScreen(screen_.shown().cursorShown ? screen_.shown().cursorRow : -1,
                screen_.shown().cursorShown ? screen_.shown().cursorColumn : -1);
  Restore();
}

void TerminalBackend::Write(const std::string& bytes) {
  link_.Send(bytes);
  outputGone_ = link_.gone();
}

void TerminalBackend::WriteAll(const std::string& bytes) {
  link_.Send(bytes);
  link_.Drain();
  outputGone_ = link_.gone();
}

void TerminalBackend::ReadSize() {
  winsize ws{};
  if (::ioctl(setup_.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    columns_ = ws.ws_col;
    rows_ = ws.ws_row;
  } else {
    columns_ = 80;  // a terminal that does not say: take it as large enough
    rows_ = 25;
  }
  ReadPixelSize();
}

void TerminalBackend::TakeOver(Machine& machine) {
  if (takenOver_) return;
  std::fflush(stdout);
  std::fflush(stderr);
  haveModes_ = ::tcgetattr(setup_.inFd, &saved_) == 0;
  EnterRawMode();
  SetHandler(SIGWINCH, NoteResize, &savedWinch_);
  g_stopAsked.store(false);
  g_continued.store(false);
  SetHandler(SIGTSTP, NoteStop, &savedStop_);
  SetHandler(SIGCONT, NoteContinue, &savedContinue_);
  g_resized.store(false);
  takenOver_ = true;
  link_.Open(setup_.outFd);
  ReadSize();
  // The answers are asked for before the screen is cleared: a terminal that shows a question
  // it does not know has it wiped at once.
  graphics_ = TerminalGraphics::None;
  if (setup_.graphics != TerminalGraphics::None && !(setup_.graphics == TerminalGraphics::Auto && setup_.multiplexer)) {
    // Asked for a way of drawing, the terminal is still asked for what it does not say
    // otherwise: its cells' size, the largest sixel image.
    // (Only with echo off: the answers must not show.)
    if (rawMode_ && (setup_.graphics != TerminalGraphics::Kitty || pixelWidth_ == 0)) abilities_ = Probe();
    graphics_ = ChooseGraphics(setup_.graphics, abilities_);
    g_emergency.kitty.store(graphics_ == TerminalGraphics::Kitty);
    ReadPixelSize();
  }
  screen_.Invalidate();
  std::string start = "\x1b[0m\x1b[H\x1b[2J";
  mouseOn_ = machine.mouse().present();
  if (mouseOn_) start += kMouseOn;
  Write(start);
}

TerminalAbilities TerminalBackend::Probe() {
  TerminalProbe probe;
  WriteAll(std::string(TerminalProbeQuery()));
  const Nanos until = Now() + kProbeTimeoutMs * kNsPerMs;
  while (!probe.complete() && !inputGone_ && !outputGone_) {
    const Nanos left = until - Now();
    if (left <= 0) break;
    pollfd p{setup_.inFd, POLLIN, 0};
    const int n = ::poll(&p, 1, int((left + kNsPerMs - 1) / kNsPerMs));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!(p.revents & POLLIN)) {
      inputGone_ = true;
      break;
    }
    char buffer[512];
    const ssize_t got = ::read(setup_.inFd, buffer, sizeof buffer);
    if (got > 0) {
      probe.Feed(std::string_view(buffer, std::size_t(got)), earlyInput_);
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      inputGone_ = true;
    }
  }
  probe.Finish(earlyInput_);
  return probe.abilities();
}

void TerminalBackend::ReadPixelSize() {
  winsize ws{};
  pixelWidth_ = pixelHeight_ = 0;
  if (::ioctl(setup_.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
    pixelWidth_ = ws.ws_xpixel;
    pixelHeight_ = ws.ws_ypixel;
  } else if (abilities_.cellWidth > 0) {
    pixelWidth_ = abilities_.cellWidth * columns_;
    pixelHeight_ = abilities_.cellHeight * rows_;
  }
}

void TerminalBackend::EnterRawMode() {
  if (!haveModes_) return;
  termios raw = saved_;
  // No echo, no line editing; the bytes as typed (no CR to LF, no flow control). Ctrl+C
  // still raises SIGINT, which ends the run in order; Ctrl+Z and Ctrl+\ arrive as keys for
  // the program, as on the PC.
  raw.c_lflag &= tcflag_t(~(ICANON | ECHO | ECHONL | IEXTEN));
  raw.c_lflag |= ISIG;
  raw.c_iflag &= tcflag_t(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  if (::tcsetattr(setup_.inFd, TCSANOW, &raw) == 0) {
    rawMode_ = true;
    g_emergency.inFd = setup_.inFd;
    g_emergency.outFd = setup_.outFd;
    g_emergency.saved = saved_;
    g_emergency.armed.store(true);
    InstallDefences();
  }
}

void TerminalBackend::LeaveRawMode() {
  if (!rawMode_) return;
  g_emergency.armed.store(false);
  ::tcsetattr(setup_.inFd, TCSAFLUSH, &saved_);  // drops reports still on their way
  rawMode_ = false;
}

void TerminalBackend::GiveBack() {
  out_.clear();
  screen_.Release(out_);
  out_ += kMouseOff;
  WriteAll(out_);
  out_.clear();
  LeaveRawMode();
}

void TerminalBackend::Restore() {
  if (!takenOver_) return;
  takenOver_ = false;
  GiveBack();
  sigaction(SIGWINCH, &savedWinch_, nullptr);
  sigaction(SIGCONT, &savedContinue_, nullptr);
  sigaction(SIGTSTP, &savedStop_, nullptr);
  link_.Close();
  if (!diagnostics_.empty()) {
    RealtimeBackend::WriteHost(HostStream::Stderr, diagnostics_);
    diagnostics_.clear();
  }
  // A stop asked for just now still happens, as the shell would have it.
  if (g_stopAsked.exchange(false)) ::raise(SIGTSTP);
}

void TerminalBackend::Stop(Machine& machine) {
  // The shell gets the terminal as at the end, below the last screen; then the process
  // stops as SIGTSTP's own action has it.
  LeaveScreen(-1, -1);
  GiveBack();
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(SIGTSTP, &plain, nullptr);
  sigset_t stop, before;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, &before);
  ::raise(SIGTSTP);  // returns once the process goes on (at once if nobody could continue it)
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  SetHandler(SIGTSTP, NoteStop, nullptr);
  g_continued.store(false);
  Continue(machine);
}

void TerminalBackend::Continue(Machine& machine) {
  // Whatever the terminal went through meanwhile, it gets the reader's modes and the whole
  // screen again, at the size it has now.
  EnterRawMode();
  // (A stop that did not come through SIGTSTP, SIGSTOP, left kitty's image on the screen.)
  Write(std::string(graphics_ == TerminalGraphics::Kitty ? kDeleteKittyImage : "") + "\x1b[0m\x1b[H\x1b[2J" +
        (mouseOn_ ? kMouseOn : ""));
  ReadSize();
  screen_.Invalidate();
  pictureShown_ = false;  // cleared: drawn again
  requestShown_ = false;
  parser_.ForgetPointer();
  Draw(machine, true);
}

void TerminalBackend::LeaveScreen(int pcRow, int pcColumn) {
  out_.clear();
  DeletePicture(out_);
  out_ += "\x1b[0m";
  if (requestShown_ || !screen_.valid()) {
    // No PC screen on the terminal (it was too small): the request goes.
    out_ += "\x1b[H\x1b[2J";
  } else {
    // The shell goes on below everything the screen shows: right at the PC's cursor when it
    // stands below the last row with anything on it (a message and its line feed), else on
    // the line after that row.
    const TermFrame& shown = screen_.shown();
    int last = -1;
    for (int y = shown.height - 1; y >= 0 && last < 0; --y) {
      for (int x = 0; x < shown.width; ++x) {
        const TermCell& c = shown.at(x, y);
        if (c.ch != U' ' || c.bg != 0) {
          last = y;
          break;
        }
      }
    }
    const int top = screen_.top();
    if (pcRow > last && pcRow < shown.height) {
      out_ += "\x1b[" + std::to_string(top + pcRow + 1) + ";" + std::to_string(screen_.left() + pcColumn + 1) + "H";
    } else {
      out_ += "\x1b[" + std::to_string(std::min(top + last, rows_ - 1) + 1) + "H\r\n";
    }
  }
  WriteAll(out_);
  out_.clear();
}

bool TerminalBackend::FitsScreen(const VgaState& vga) const {
  const int rows = vga.IsGraphicsMode() ? 25 : std::min(50, (400 + vga.ScanLinesPerRow() - 1) / vga.ScanLinesPerRow());
  return columns_ >= 80 && rows_ >= rows;
}

void TerminalBackend::Draw(Machine& machine, bool force) {
  if (!takenOver_ || outputGone_) {
    blinking_ = deferred_ = held_ = false;  // nothing to show, so nothing to wake up for
    return;
  }
  if (!link_.Flush() && !force) {
    held_ = true;  // the link still carries the last frame: this one is made when it is free
    return;
  }
  held_ = false;
  const std::uint64_t frame = FrameAt(Now());
  if (frame == lastFrame_ && !force) {
    deferred_ = true;  // at most one frame a retrace: this one is shown at the next
    return;
  }
  deferred_ = false;
  lastFrame_ = frame;
  const VgaState& vga = machine.vga();
  if (DrawPicture(vga, frame)) return;
  out_.clear();
  DeletePicture(out_);
  if (!FitsScreen(vga)) {
    blinking_ = false;
    if (!requestShown_) {
      const int needRows =
          vga.IsGraphicsMode() ? 25 : std::min(50, (400 + vga.ScanLinesPerRow() - 1) / vga.ScanLinesPerRow());
      screen_.DrawMessage({"Please enlarge the terminal", "to at least 80 x " + std::to_string(needRows),
                           "(it is " + std::to_string(columns_) + " x " + std::to_string(rows_) + " now)"},
                          columns_, rows_, out_);
      requestShown_ = true;
      Write(out_);
    }
    return;
  }
  requestShown_ = false;
  if (watch_.Compare(vga, frame) == ScreenChange::None && screen_.valid()) return;  // the same picture as last time
  if (vga.IsGraphicsMode()) {
    BuildGraphicsFrame(vga, columns_, rows_, frame_);
  } else {
    glyphs_.Follow(vga);
    BuildTextFrame(vga, frame, glyphs_, frame_);
  }
  watch_.Note(vga, frame);
  blinking_ = frame_.blinks;
  screen_.Draw(frame_, columns_, rows_, out_);
  if (!out_.empty()) Write(out_);
}

bool TerminalBackend::DrawPicture(const VgaState& vga, std::uint64_t frame) {
  // Mode 13h, and text in 8-dot cells (the font a program loads for a style of its own);
  // the standard 9-dot text stays text.
  const bool graphics = vga.IsGraphicsMode();
  if (graphics_ == TerminalGraphics::None || (!graphics && vga.DotsPerCell() != 8)) return false;
  // A sixel image that reaches the last row would scroll the screen: one row stays free.
  const int spareRows = graphics_ == TerminalGraphics::Sixel ? 1 : 0;
  const int frameWidth = graphics ? 320 : 640;
  // A terminal that says nothing of its pixels: cells of 8 x 16, as most fonts have them.
  const int areaWidth = pixelWidth_ > 0 ? pixelWidth_ : 8 * columns_;
  const int areaHeight = pixelHeight_ > 0 ? pixelHeight_ : 16 * rows_;
  const bool sixel = graphics_ == TerminalGraphics::Sixel;
  const PicturePlace place = PlacePicture(frameWidth, areaWidth, areaHeight, columns_, rows_, spareRows,
                                          sixel ? abilities_.sixelWidth : 0, sixel ? abilities_.sixelHeight : 0);
  if (place.scale == 0) return false;
  if (pictureShown_ && place == placed_ && watch_.Compare(vga, frame) == ScreenChange::None) {
    blinking_ = watch_.NextBlinkChangeOfShown(frame).has_value();
    return true;
  }
  RenderFrame(vga, frame, frameImage_);
  if (frameImage_.width != frameWidth || !ScalePicture(frameImage_, place, picture_)) return false;
  out_.clear();
  const bool again = pictureShown_ && place == placed_;
  if (!again) {
    // Black around the picture, as around the PC's screen on a monitor.
    DeletePicture(out_);
    out_ += setup_.colours == ColourMode::TrueColor ? "\x1b[0;48;2;0;0;0m" : "\x1b[0;48;5;16m";
    out_ += "\x1b[?25l\x1b[H\x1b[2J\x1b[0m";
  }
  bool encoded = false;
  if (sixel && again) {
    // Only the bands that changed, drawn over the picture from the top of a cell.
    const int cellHeight = abilities_.cellHeight > 0 ? abilities_.cellHeight : areaHeight / rows_;
    const RowSpan band = BandToSend(ChangedRows(shownPicture_, picture_), cellHeight, picture_.height);
    if (band.first < band.end) {
      CutRows(picture_, band, band_);
      out_ += "\x1b[" + std::to_string(place.row + band.first / cellHeight + 1) + ";" +
              std::to_string(place.column + 1) + "H";
      encoded = EncodeSixel(band_, out_);
    } else {
      encoded = true;  // the same pixels
    }
  } else {
    out_ += "\x1b[" + std::to_string(place.row + 1) + ";" + std::to_string(place.column + 1) + "H";
    encoded = sixel ? EncodeSixel(picture_, out_) : EncodeKitty(picture_, out_);
  }
  if (!encoded) return false;
  if (sixel) std::swap(shownPicture_, picture_);
  watch_.Note(vga, frame);
  pictureShown_ = true;
  placed_ = place;
  requestShown_ = false;
  blinking_ = NextBlinkChange(vga, frame).has_value();  // a blinking cursor or text is drawn again
  screen_.DrawnOver();
  Write(out_);
  return true;
}

void TerminalBackend::DeletePicture(std::string& out) {
  if (!pictureShown_) return;
  pictureShown_ = false;
  // A sixel image is gone with the clear that the text screen starts with; kitty's image
  // is deleted by its id.
  if (graphics_ == TerminalGraphics::Kitty) out += kDeleteKittyImage;
  out += "\x1b[0m\x1b[H\x1b[2J";
  screen_.DrawnOver();
}

void TerminalBackend::Present(Machine& machine) {
  RecordDue(machine);
  Draw(machine, false);
}

Nanos TerminalBackend::WakeTime(Nanos deadline, Nanos now) const {
  Nanos wake = std::min(deadline, now + kLongestSleep);
  if (const auto escape = parser_.Deadline()) wake = std::min(wake, *escape);
  if (deferred_) wake = std::min(wake, Nanos(lastFrame_ + 1) * kFrameNs);
  if (blinking_) wake = std::min(wake, Nanos(NextBlinkPhase(lastFrame_)) * kFrameNs);
  return wake;
}

bool TerminalBackend::WaitForHost(Nanos wait) {
  sigset_t wakers, unblocked;
  sigemptyset(&wakers);
  AddTerminationSignals(wakers);
  for (int sig : {SIGWINCH, SIGTSTP, SIGCONT}) sigaddset(&wakers, sig);
  // The input, and room on the link while it carries a frame.
  pollfd p[2] = {{inputGone_ ? -1 : setup_.inFd, POLLIN, 0},
                 {link_.busy() && !outputGone_ ? link_.pollFd() : -1, POLLOUT, 0}};
  int n = 0;
  if (wait == 0) {
    // Only a look at what is there: no sleep for a signal to be missed in.
    n = ::poll(p, 2, 0);
  } else {
    // Signals are let in only while ppoll sleeps, so that one arriving just before it
    // still wakes it.
    pthread_sigmask(SIG_BLOCK, &wakers, &unblocked);
    if (PendingTerminationSignal() == signalSeen_ && !g_resized.load() && !g_stopAsked.load() && !g_continued.load()) {
      timespec ts{time_t(wait / kNsPerSecond), long(wait % kNsPerSecond)};
      n = ::ppoll(p, 2, &ts, &unblocked);
    }
    pthread_sigmask(SIG_SETMASK, &unblocked, nullptr);
  }
  bool readable = false;
  if (n > 0) {
    if (p[0].revents & POLLIN) readable = true;
    if ((p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p[0].revents & POLLIN)) inputGone_ = true;
  }
  return readable;
}

void TerminalBackend::ReadHostInput(bool readable) {
  events_.clear();
  if (!earlyInput_.empty()) {
    parser_.Feed(earlyInput_, Now(), events_);
    earlyInput_.clear();
  }
  if (readable) {
    char buffer[4096];
    const ssize_t got = ::read(setup_.inFd, buffer, sizeof buffer);
    if (got > 0) {
      parser_.Feed(std::string_view(buffer, std::size_t(got)), Now(), events_);
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      inputGone_ = true;  // end of input: the terminal hung up
    }
  }
  parser_.Expire(Now(), events_);
}

void TerminalBackend::TypeHostEvents(Machine& machine) {
  for (const TerminalEvent& e : events_) {
    switch (e.kind) {
      case TerminalEvent::Kind::Key: machine.TypeKey(e.key); break;
      case TerminalEvent::Kind::MouseMove: machine.mouse().MoveBy(e.dx, e.dy); break;
      case TerminalEvent::Kind::MouseButton: machine.mouse().SetButton(e.button, e.down); break;
    }
  }
}

void TerminalBackend::FollowJobControlAndSize(Machine& machine) {
  if (g_stopAsked.exchange(false)) Stop(machine);
  if (g_continued.exchange(false)) Continue(machine);
  if (g_resized.exchange(false)) {
    ReadSize();
    screen_.Invalidate();
    if (pictureShown_) {
      out_.clear();
      DeletePicture(out_);
      Write(out_);
    }
    requestShown_ = false;
    parser_.ForgetPointer();
    Draw(machine, true);
  }
}

void TerminalBackend::DrawWhatIsDue(Machine& machine, Nanos now) {
  if (held_ && !link_.busy()) Draw(machine, false);
  if (deferred_ && FrameAt(now) != lastFrame_) Draw(machine, false);
  if (blinking_ && FrameAt(now) >= NextBlinkPhase(lastFrame_)) Draw(machine, false);
}

bool TerminalBackend::NewTerminationSignal() {
  const int signal = PendingTerminationSignal();
  const bool newSignal = signal != signalSeen_;
  signalSeen_ = signal;
  return newSignal;
}

void TerminalBackend::TakeHostEvents(Machine& machine, Nanos deadline) {
  for (;;) {
    const Nanos now = Now();
    const bool readable = WaitForHost(std::max<Nanos>(0, WakeTime(deadline, now) - now));
    if (link_.busy()) {
      link_.Flush();
      outputGone_ = link_.gone();
    }
    lastInputLook_ = Now();
    ReadHostInput(readable);
    TypeHostEvents(machine);
    FollowJobControlAndSize(machine);
    const Nanos after = Now();
    DrawWhatIsDue(machine, after);
    // A new termination signal returns at once, so the machine ends the run; the waits of
    // its ending sleep again.
    const bool newSignal = NewTerminationSignal();
    if (!events_.empty() || after >= deadline || newSignal) return;
  }
}

void TerminalBackend::WaitUntil(Machine& machine, Nanos deadline) {
  TakeOver(machine);
  RealtimeBackend::WaitUntil(machine, deadline);
}

void TerminalBackend::PollInput(Machine& machine, bool idle) {
  TakeOver(machine);
  RealtimeBackend::PollInput(machine, idle);
}

void TerminalBackend::BeforeMouseQuery(Machine& machine) {
  TakeOver(machine);
  // A menu asks for the mouse several times a pass: one look at the terminal a millisecond
  // is plenty.
  if (Now() - lastInputLook_ < kNsPerMs) return;
  TakeHostEvents(machine, 0);
}

void TerminalBackend::WaitForKey(Machine& machine) {
  TakeOver(machine);
  // The program does nothing until a key comes, so nothing changes on the screen but the
  // blink: the sleep lasts until input, a blink, a resize or a signal.
  while (!machine.KeyPending()) {
    Present(machine);
    TakeHostEvents(machine, Now() + kLongestSleep);
    machine.CheckCancel();
  }
}

void TerminalBackend::WriteHost(HostStream stream, std::string_view bytes) {
  if (!takenOver_) {
    RealtimeBackend::WriteHost(stream, bytes);
    return;
  }
  // Once the terminal is the PC's screen, the program's output shows there (the console
  // output stream put it on the screen); a stream that goes elsewhere still gets it.
  const int fd = stream == HostStream::Stdout ? 1 : 2;
  if (SameTerminal(fd, setup_.outFd)) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += std::size_t(n);
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
}

void TerminalBackend::WriteDiagnostic(std::string_view bytes) {
  if (takenOver_ && SameTerminal(2, setup_.outFd)) {
    diagnostics_ += bytes;
    return;
  }
  WriteHost(HostStream::Stderr, bytes);
}

void TerminalBackend::ProgramEnded(Machine& machine, int /*exitCode*/) {
  RecordDue(machine);
  StopRecording();
  if (!takenOver_) return;
  Draw(machine, true);
  const VgaState& vga = machine.vga();
  int row = -1, column = -1;
  if (!vga.IsGraphicsMode() && vga.columns > 0) {
    const long at = long(vga.CursorOffset()) - long(vga.DisplayStart());
    if (at >= 0) {
      row = int(at / vga.columns);
      column = int(at % vga.columns) * (80 / (vga.columns == 40 ? 40 : 80));
    }
  }
  LeaveScreen(row, column);
  Restore();
}

}  // namespace klv5
