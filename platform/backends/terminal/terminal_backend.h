// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's screen drawn in the text terminal the program runs in.
#pragma once

#include <signal.h>
#include <termios.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/backends/realtime/realtime_backend.h"
#include "platform/backends/terminal/terminal_input.h"
#include "platform/backends/terminal/terminal_link.h"
#include "platform/backends/terminal/terminal_picture.h"
#include "platform/backends/terminal/terminal_probe.h"
#include "platform/backends/terminal/terminal_screen.h"
#include "platform/options/platform_options.h"
#include "platform/pc/backend.h"
#include "platform/pc/screen_watch.h"
#include "platform/render/glyph_match.h"

namespace klv5 {

// True when standard input and output are a terminal.
bool TerminalAvailable();

// The terminal backend, or nothing with the reason in *why.
std::unique_ptr<Backend> OpenTerminalBackend(const PlatformOptions& options, std::string* why);

// 24-bit colour when asked for, or when COLORTERM says the terminal has it; else the
// 256-colour palette.
ColourMode ChooseColourMode(TerminalColors asked, const char* colorterm, const char* term);
// The Linux console's font has the code page 437 characters and few others.
GlyphRepertoire ChooseRepertoire(const char* term);
// Inside tmux or screen, which show no graphics of the terminal they run in.
bool InsideMultiplexer(const char* tmux, const char* sty, const char* term);
// The Linux console: characters only, and questions it does not know shown as text.
bool DrawsCharactersOnly(const char* term);
// The way of drawing graphics from what was asked for and what the terminal answered.
TerminalGraphics ChooseGraphics(TerminalGraphics asked, const TerminalAbilities& abilities);

// How long the start waits for the terminal's answers at most.
inline constexpr int kProbeTimeoutMs = 400;

struct TerminalSetup {
  int inFd = 0;   // keys and mouse reports come from here
  int outFd = 1;  // the screen is drawn here
  ColourMode colours = ColourMode::TrueColor;
  GlyphRepertoire repertoire = GlyphRepertoire::BlockElements;
  TerminalGraphics graphics = TerminalGraphics::None;  // asked for
  // Inside tmux or screen, or on the Linux console: auto asks nothing and draws characters.
  bool multiplexer = false;
};

// Runs on the host's clock. The terminal is taken over at the program's first wait or
// poll (a run that only prints a message stays a plain command-line program): raw input,
// mouse reports on, the screen cleared and the PC's drawn in its middle. When the run
// ends, or this object goes, the terminal gets its modes back with the last screen left
// on it and the shell's cursor below it. SIGTSTP from outside gives the terminal back
// before the process stops; on SIGCONT it is taken over and drawn again. A frame is sent
// only when the screen changed, and only once the terminal has taken the one before: on a
// slow link frames are dropped, and the PC keeps its own time.
class TerminalBackend final : public RealtimeBackend {
 public:
  explicit TerminalBackend(TerminalSetup setup);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  void WaitUntil(Machine& machine, Nanos deadline) override;
  void PollInput(Machine& machine, bool idle) override;
  void BeforeMouseQuery(Machine& machine) override;
  void WaitForKey(Machine& machine) override;
  void WriteHost(HostStream stream, std::string_view bytes) override;
  // Held back while the terminal that standard error goes to is the PC's screen, and written
  // once it has been handed back.
  void WriteDiagnostic(std::string_view bytes) override;
  void ProgramEnded(Machine& machine, int exitCode) override;

  bool takenOver() const { return takenOver_; }
  // Bytes written to the terminal since the takeover.
  std::uint64_t bytesWritten() const { return link_.written(); }
  // How graphics are drawn, once the terminal was taken over.
  TerminalGraphics graphics() const { return graphics_; }
  // Gives the terminal back (modes, colours, cursor, mouse reports); does nothing the
  // second time.
  void Restore();

 protected:
  void TakeHostEvents(Machine& machine, Nanos deadline) override;
  void Present(Machine& machine) override;

 private:
  void TakeOver(Machine& machine);
  // Asks the terminal what it can draw and waits for the answers up to the probe's timeout;
  // keys typed meanwhile are kept for the program.
  TerminalAbilities Probe();
  // The terminal's text area in pixels: from the window size the terminal gives, or its
  // cells' size times their number.
  void ReadPixelSize();
  // The reader's modes (again: a shell may have set its own while the process was stopped),
  // or the modes from before the takeover.
  void EnterRawMode();
  void LeaveRawMode();
  // Colours, cursor, mouse reports and modes as the shell had them; the screen stays.
  void GiveBack();
  // SIGTSTP from outside: the terminal goes back to the shell, the process stops, and when
  // it goes on the terminal is taken over and drawn again.
  void Stop(Machine& machine);
  // After a stop of any kind: the reader's modes and the whole screen again.
  void Continue(Machine& machine);
  // The steps of taking the host's events: when to wake at the latest (the deadline, the
  // escape sequence's end, a frame held back, the next blink phase of what is shown); the
  // sleep until then, or until input, room on the link or a signal (true: input to read);
  // the input read and parsed into events_; the events handed to the PC; a stop, a
  // continue or a new size followed; the frames now due drawn; a termination signal not
  // yet answered.
  Nanos WakeTime(Nanos deadline, Nanos now) const;
  bool WaitForHost(Nanos wait);
  void ReadHostInput(bool readable);
  void TypeHostEvents(Machine& machine);
  void FollowJobControlAndSize(Machine& machine);
  void DrawWhatIsDue(Machine& machine, Nanos now);
  bool NewTerminationSignal();
  void Draw(Machine& machine, bool force);
  // The screen as pixels where graphics are on and the screen is one to show so; false when
  // it is drawn in characters after all (graphics off, a text screen, no room).
  bool DrawPicture(const VgaState& vga, std::uint64_t frame);
  // What deletes the picture shown, if one is; the text screen is then drawn whole.
  void DeletePicture(std::string& out);
  void ReadSize();
  bool FitsScreen(const VgaState& vga) const;
  // Puts the shell's cursor below what the last screen shows; `pcRow`/`pcColumn` are
  // where the PC left its cursor (-1: nowhere on the screen).
  void LeaveScreen(int pcRow, int pcColumn);
  // Queues bytes for the terminal; the link takes them as fast as it can.
  void Write(const std::string& bytes);
  // Everything queued, written: before the terminal is given back or the process stops.
  void WriteAll(const std::string& bytes);

  TerminalSetup setup_;
  bool takenOver_ = false;
  bool rawMode_ = false;
  bool haveModes_ = false;  // saved_ holds the terminal's modes from before the takeover
  bool mouseOn_ = false;    // mouse reports were asked for
  termios saved_{};
  struct sigaction savedWinch_ {};
  struct sigaction savedStop_ {};
  struct sigaction savedContinue_ {};

  TerminalScreen screen_;
  GlyphTable glyphs_;
  TermFrame frame_;
  TerminalInputParser parser_;
  std::vector<TerminalEvent> events_;
  std::string out_;
  std::string diagnostics_;  // diagnostics held back until the terminal is handed back
  ScreenWatch watch_;        // the state of the screen drawn last

  int columns_ = 80, rows_ = 25;
  TerminalGraphics graphics_ = TerminalGraphics::None;  // as chosen at the takeover
  TerminalAbilities abilities_;                         // as the terminal answered
  int pixelWidth_ = 0, pixelHeight_ = 0;                // the text area, 0 when not known
  std::string earlyInput_;                              // typed while the terminal was asked: for the parser
  bool pictureShown_ = false;                           // the screen shows a picture, at placed_
  PicturePlace placed_;
  FrameImage frameImage_;
  IndexedPicture picture_;
  IndexedPicture shownPicture_;  // sixel: what the terminal shows, for the bands that changed
  IndexedPicture band_;
  bool requestShown_ = false;
  bool blinking_ = false;  // the screen shown has cells that blink
  bool deferred_ = false;  // a frame was held back: one was shown in this retrace
  bool held_ = false;      // a frame was held back: the link has not taken the last one
  std::uint64_t lastFrame_ = ~std::uint64_t(0);
  Nanos lastInputLook_ = -kNsPerSecond;  // when the terminal's input was last looked at
  int signalSeen_ = 0;                   // the termination signal already answered by a return
  bool inputGone_ = false;               // the terminal hung up: nothing more to read
  bool outputGone_ = false;              // nor to write
  TerminalLink link_;
};

}  // namespace klv5
