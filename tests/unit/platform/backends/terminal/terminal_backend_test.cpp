// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal backend on a pseudo-terminal: the takeover, what it writes, what it reads,
// resizes, and the terminal it gives back.
#include "platform/backends/terminal/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/pc/machine.h"
#include "tests/support/waiting.h"

namespace klv5 {
namespace {

// Runs the terminal backend against a pseudo-terminal and checks the escape bytes and terminal
// modes it leaves there. The fixture gives the slave side to the backend, while a reader thread
// collects from the master side what the terminal would receive. Tests act through the machine,
// whose waits and key polls let the backend take over, draw, read input and follow signals; Take()
// then returns the output since the last call. Tests after the fixture's crash a forked child to
// check that the modes still come back, and check the choices of colours, characters and graphics
// as plain functions.
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
// Undoes kMouseOn in reverse order, after resetting the attributes and showing the cursor. The
// tests search for it as one unbroken string, so a change in the order of these escapes fails
// them.
constexpr char kGiveBack[] = "\x1b[0m\x1b[?25h\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
// The pseudo-terminal has 100 x 30 cells: the PC's 80 x 25 stand in its middle, from the
// terminal's row 3 and column 11 (1-based, as the escapes count).

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search goes on one byte after each hit, so overlapping matches count too: "aa" is found
  // twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The backend holds the slave side as its terminal; the test plays the terminal and its user on
// the master side. Taking over is left to each test, through its first wait.
class PtyTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 30;
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    // Saved before the backend exists, so these are the modes a restored terminal is compared
    // with.
    ASSERT_EQ(::tcgetattr(slave_, &original_), 0);
    reader_ = std::thread([this] {
      // Something has to empty the master side all the time: a pseudo-terminal buffers little, and
      // output nobody reads would hold up whoever writes it.
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        // The 10 ms limit lets the loop look at stop_ again when no output comes, so TearDown's
        // join ends soon.
        if (::poll(&p, 1, 10) <= 0) continue;
        char buffer[8192];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(mutex_);
        output_.append(buffer, std::size_t(n));
      }
    });
    TerminalSetup setup;
    setup.inFd = slave_;
    setup.outFd = slave_;
    backend_ = std::make_unique<TerminalBackend>(setup);
    machine_ = std::make_unique<Machine>(*backend_);
  }
  void TearDown() override {
    machine_.reset();
    backend_.reset();
    // The reader runs on until the backend is gone, so that the bytes of its last restore are
    // still taken off. It is joined before the descriptors it polls are closed.
    stop_ = true;
    reader_.join();
    ::close(slave_);
    ::close(master_);
  }

  // What the terminal received so far (and forget it).
  std::string Take() {
    // Everything written so far has arrived once a mark written after it on the same side
    // has; the mark is no part of what is returned.
    static constexpr char kMark[] = "\x01klv5-test-mark\x01";
    EXPECT_EQ(::write(slave_, kMark, sizeof kMark - 1), ssize_t(sizeof kMark - 1));
    EXPECT_TRUE(test::WaitUntil([&] {
      std::lock_guard<std::mutex> lock(mutex_);
      return output_.find(kMark) != std::string::npos;
    })) << "the terminal's output did not come through";
    // The lock was released after the wait, so the reader may have appended bytes behind the mark
    // by now. They stay in output_ for the next call, as the erase stops at the mark's end.
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t mark = output_.find(kMark);
    std::string s = output_.substr(0, mark);
    // If the mark did not come, everything is returned and dropped, so the next call starts from
    // an empty buffer.
    output_.erase(0, mark == std::string::npos ? output_.size() : mark + sizeof kMark - 1);
    return s;
  }
  void Type(const std::string& bytes) {
    // Bytes written to the master arrive at the slave as typed input. Before the takeover the line
    // discipline would hold them back until a line end, so tests wait first. A failed ASSERT here
    // ends this helper, not the calling test.
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void Resize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = std::uint16_t(columns);
    ws.ws_row = std::uint16_t(rows);
    ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &ws), 0);
    // The kernel sends SIGWINCH to the terminal's foreground process group, and this
    // pseudo-terminal is not the test's controlling terminal. The signal is therefore raised by
    // hand, after the new size is in place.
    std::raise(SIGWINCH);
  }
  // Waits through the machine and not by a plain sleep, since the backend does its work inside the
  // machine's waits.
  void Wait(int ms) { machine_->WaitUntil(machine_->Now() + Nanos(ms) * kNsPerMs); }
  // Polls the keyboard as a menu does until `done` or the shared ceiling has passed.
  bool PollUntil(const std::function<bool()>& done) {
    const Nanos until = machine_->Now() + Nanos(test::kPatience.count()) * kNsPerMs;
    while (!done()) {
      if (machine_->Now() > until) return false;
      // The call is made for what it sets going, not for its result: polling for a key is what
      // lets the backend read input and update the screen.
      machine_->KeyWaiting();
    }
    return true;
  }
  termios Modes() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }
  void PutText(int column, int row, const std::string& text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Text memory has two bytes a cell, the character and then its attribute, with column and
      // row counted from 0. Column 10 of row 5 is cell 410, so its character is at 820 and its
      // attribute at 821.
      const std::size_t at = std::size_t(row * 80 + column + int(i)) * 2;
      machine_->vga().textMemory[at] = std::uint8_t(text[i]);
      machine_->vga().textMemory[at + 1] = attr;
    }
  }

  int master_ = -1, slave_ = -1;
  termios original_{};
  std::thread reader_;
  // Atomic because the test's thread sets it while the reader's loop reads it.
  std::atomic<bool> stop_{false};
  // Guards output_, which the reader thread appends to while the test searches and cuts it.
  std::mutex mutex_;
  std::string output_;
  std::unique_ptr<TerminalBackend> backend_;
  std::unique_ptr<Machine> machine_;
};

TEST_F(PtyTerminal, TakesOverAtTheFirstWaitAndGivesTheTerminalBack) {
  machine_->console().StreamWrite("early text");
  EXPECT_FALSE(backend_->takenOver());
  // Before the first wait the terminal is untouched: no byte written, and line input still on.
  EXPECT_EQ(Take(), "");
  EXPECT_NE(Modes().c_lflag & ICANON, 0u);

  Wait(20);
  ASSERT_TRUE(backend_->takenOver());
  const termios raw = Modes();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(raw.c_lflag & ISIG, 0u);  // Ctrl+C raises SIGINT: the run ends in order
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
  // With ISIG left on, Ctrl+Z would still suspend the process; without a suspend character it
  // arrives as an ordinary byte.
  EXPECT_EQ(raw.c_cc[VSUSP], _POSIX_VDISABLE);
  const std::string start = Take();
  // rfind with position 0 can match at the very start alone, so this asks whether the output
  // begins with the reset, the clearing and the mouse modes.
  EXPECT_EQ(start.rfind(std::string("\x1b[0m\x1b[H\x1b[2J") + kMouseOn, 0), 0u) << start;
  EXPECT_EQ(Count(start, "early text"), 1u);

  backend_->ProgramEnded(*machine_, 0);
  EXPECT_FALSE(backend_->takenOver());
  const std::string end = Take();
  EXPECT_NE(end.find(kGiveBack), std::string::npos) << end;
  const termios back = Modes();
  EXPECT_EQ(back.c_lflag, original_.c_lflag);
  EXPECT_EQ(back.c_iflag, original_.c_iflag);
  EXPECT_EQ(back.c_cc[VMIN], original_.c_cc[VMIN]);
  EXPECT_EQ(back.c_cc[VSUSP], original_.c_cc[VSUSP]);
  // Giving it back again does nothing.
  backend_->Restore();
  // The destructor gives the terminal back as well, so this checks that it writes nothing a second
  // time.
  backend_.reset();
  machine_.reset();
  EXPECT_EQ(Take(), "");
}

TEST_F(PtyTerminal, DestroyedWithoutAnEndStillGivesTheTerminalBack) {
  Wait(5);
  ASSERT_TRUE(backend_->takenOver());
  Take();
  machine_.reset();
  backend_.reset();
  EXPECT_NE(Take().find(kGiveBack), std::string::npos);
  EXPECT_EQ(Modes().c_lflag, original_.c_lflag);
}

TEST_F(PtyTerminal, KeysAndTheMouse) {
  Wait(5);
  Type("\x1b[Ax\x1b[<0;10;5M\x1b[<32;10;7M");
  // Two keys and a held button: Up, x, a press at row 5 and a drag to row 7. The count is of keys,
  // although Up takes two reads, first 0 and then its scan code.
  ASSERT_TRUE(PollUntil([&] { return machine_->keyboard().Count() == 2 && machine_->mouse().buttons() == 1; }));
  EXPECT_EQ(machine_->ReadKey(), 0);
  EXPECT_EQ(machine_->ReadKey(), scan::kUp);
  EXPECT_EQ(machine_->ReadKey(), 'x');
  // The press sets the pointer's cell without moving it; the drag goes two rows down at 8 units a
  // row, 16 in all.
  EXPECT_EQ(machine_->mouse().y(), 100 + 16);
  Type("\x1b[<0;10;7m");
  ASSERT_TRUE(PollUntil([&] { return machine_->mouse().buttons() == 0; }));
  // A lone Esc arrives once its time-out has passed, even to a program that only waits.
  Type("\x1b");
  ASSERT_TRUE(PollUntil([&] { return machine_->KeyPending(); }));
  EXPECT_EQ(machine_->ReadKey(), 27);
}

TEST_F(PtyTerminal, ProgramOutputShowsOnceOnTheScreen) {
  // Standard output is the terminal drawn on, as when the reader runs in one.
  const int savedStdout = ::dup(1);
  ::dup2(slave_, 1);
  Wait(5);
  Take();
  // Descriptor 1 and the backend's output are now the same terminal, so text both passed on and
  // drawn would show twice.
  machine_->WriteOutput(HostStream::Stdout, "shown-once");
  Wait(20);
  ::dup2(savedStdout, 1);
  ::close(savedStdout);
  // Checked once standard output is back, so a failure message does not go into the
  // pseudo-terminal.
  EXPECT_EQ(Count(Take(), "shown-once"), 1u);
}

TEST_F(PtyTerminal, RestingWritesNothingButBlinkUpdates) {
  machine_->vga().crtc[0x0A] |= 0x20;  // cursor off
  PutText(10, 5, "Menu", 0x1F);
  Wait(5);
  EXPECT_NE(Take().find("Menu"), std::string::npos);
  const Nanos until = machine_->Now() + 400 * kNsPerMs;
  while (machine_->Now() < until) machine_->KeyWaiting();
  EXPECT_EQ(Take(), "");

  // A blinking cell: each half period rewrites it and nothing else.
  PutText(4, 2, "B", 0x8F);
  Wait(5);
  Take();
  std::string blinks;
  ASSERT_TRUE(PollUntil([&] {
    // Looks into output_ without Take(), which would remove the updates being counted. The cell in
    // column 4 of row 2 is at the terminal's row 3 + 2 = 5 and column 11 + 4 = 15.
    std::lock_guard<std::mutex> lock(mutex_);
    return Count(output_, "\x1b[5;15H") >= 2;
  }));
  blinks = Take();
  std::string rest = blinks;
  // The two halves of a blink are a space and the letter at the same place. Once both are cut out,
  // whatever is left was written needlessly.
  for (const char* update : {"\x1b[5;15H ", "\x1b[5;15HB"}) {
    for (std::size_t at = rest.find(update); at != std::string::npos; at = rest.find(update))
      rest.erase(at, std::strlen(update));
  }
  EXPECT_EQ(rest, "") << blinks;
}

TEST_F(PtyTerminal, ResizeIsFollowedAtOnce) {
  Wait(5);
  Take();
  Resize(70, 20);
  Wait(20);
  const std::string request = Take();
  EXPECT_NE(request.find("Please enlarge the terminal"), std::string::npos) << request;
  EXPECT_NE(request.find("to at least 80 x 25"), std::string::npos);
  EXPECT_NE(request.find("(it is 70 x 20 now)"), std::string::npos);
  // While it is too small, time goes on and nothing more is written.
  Wait(100);
  EXPECT_EQ(Take(), "");
  // Changed while the request to enlarge is showing, so the redraw must take the text from memory
  // as it is now. 90 x 26 is enough for 80 x 25.
  PutText(0, 0, "Back", 0x07);
  Resize(90, 26);
  Wait(20);
  const std::string redraw = Take();
  EXPECT_NE(redraw.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(redraw.find("Back"), std::string::npos);
}

TEST_F(PtyTerminal, AContinueTakesTheTerminalOverAgainAndDrawsItAll) {
  PutText(10, 5, "Menu", 0x1F);
  Wait(5);
  EXPECT_NE(Take().find("Menu"), std::string::npos);
  // A stop the process could not answer (SIGSTOP) left the terminal to a shell, which set
  // its own modes; then the continue.
  ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &original_), 0);
  // The process was not really stopped; the changed modes and this signal are what it would find
  // on continuing.
  std::raise(SIGCONT);
  Wait(20);
  const std::string again = Take();
  EXPECT_NE(again.find(std::string("\x1b[0m\x1b[H\x1b[2J") + kMouseOn), std::string::npos) << again;
  // The text in memory did not change, so it comes again only if the whole screen is redrawn.
  EXPECT_NE(again.find("Menu"), std::string::npos) << again;
  EXPECT_EQ(Modes().c_lflag & (ICANON | ECHO), 0u);
  // Nothing changed since: nothing more is drawn.
  Wait(20);
  EXPECT_EQ(Take(), "");
}

TEST_F(PtyTerminal, TheShellGoesOnBelowTheLastScreen) {
  // A page down to row 25 with the cursor on row 20: the shell's line is the one after it
  // (the terminal's row 27 is the PC's 25).
  Wait(5);
  PutText(0, 24, "bottom row", 0x07);
  machine_->console().MoveCursor(1, 20);
  backend_->ProgramEnded(*machine_, 0);
  std::string end = Take();
  std::erase(end, '\r');  // the line discipline adds one of its own before the line feed
  // The bottom row decides, not the cursor: row 24 counted from 0 is the terminal's 3 + 24 = 27,
  // and the line feed there goes on to row 28.
  EXPECT_NE(end.find(std::string("\x1b[0m\x1b[27H\n") + kGiveBack), std::string::npos) << end;
}

TEST_F(PtyTerminal, TheShellGoesOnAtTheCursorBelowAMessage) {
  Wait(5);
  machine_->console().ClearScreen();
  machine_->console().StreamWrite("KLV_ERROR : Datafile missing! (klv5.dat)\n");
  backend_->ProgramEnded(*machine_, 1);
  std::string end = Take();
  EXPECT_NE(end.find("Datafile missing!"), std::string::npos);
  // The message fills the PC's first row and its line feed puts the cursor at the start of the
  // second, which is the terminal's row 4, column 11.
  EXPECT_NE(end.find(std::string("\x1b[0m\x1b[4;11H") + kGiveBack), std::string::npos) << end;
}

// A process that takes the terminal over and then dies without a word: an abort, or an
// exception nobody catches. The terminal still gets its modes back.
TEST(TerminalCrash, AnAbortStillGivesTheTerminalBack) {
  for (const bool throws : {false, true}) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios original{};
    ::tcgetattr(slave, &original);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The child dies on purpose in both rounds, so it is kept from leaving a core file.
      rlimit none{0, 0};
      ::setrlimit(RLIMIT_CORE, &none);
      TerminalSetup setup;
      setup.inFd = slave;
      setup.outFd = slave;
      // Not deleted, and an abort runs no destructors, so the terminal has to come back by some
      // other way than the destructor.
      auto* backend = new TerminalBackend(setup);
      auto* machine = new Machine(*backend);
      machine->WaitUntil(machine->Now() + kNsPerMs);
      // An ordinary exit with status 2 is no SIGABRT, so the parent's check of the status fails if
      // the takeover did not happen.
      if (!backend->takenOver()) ::_exit(2);
      // Thrown on a thread of its own because GoogleTest may catch what leaves a test's body;
      // leaving a thread's function, it ends in std::terminate and so in an abort.
      if (throws) std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
      std::abort();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Giving the terminal back must not hide the crash: the parent still sees a death by SIGABRT.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "status " << status;
    std::string output;
    char buffer[65536];
    // The parent keeps the slave open, so the child's output can still be read and no hang-up ends
    // it; 100 ms of silence do.
    for (pollfd p{master, POLLIN, 0}; ::poll(&p, 1, 100) > 0;) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      output.append(buffer, std::size_t(n));
    }
    EXPECT_NE(output.find(kGiveBack), std::string::npos) << (throws ? "exception" : "abort");
    // The modes belong to the terminal and not to the process that set them, so the parent reads
    // what the dead child left.
    termios back{};
    ::tcgetattr(slave, &back);
    EXPECT_EQ(back.c_lflag, original.c_lflag) << (throws ? "exception" : "abort");
    ::close(slave);
    ::close(master);
  }
}

TEST(TerminalChoice, ColoursAndCharacters) {
  struct Case {
    TerminalColors asked;
    const char* colorterm;
    const char* term;
    ColourMode want;
  };
  // What is asked for wins over the environment. With Auto, "truecolor", "24bit" or a terminal
  // named xterm-direct gives true colour; "yes" is not enough, and with nothing known it is 256
  // colours.
  const Case cases[] = {
      {TerminalColors::Auto, "truecolor", "xterm-256color", ColourMode::TrueColor},
      {TerminalColors::Auto, "24bit", "screen", ColourMode::TrueColor},
      {TerminalColors::Auto, nullptr, "xterm-direct", ColourMode::TrueColor},
      {TerminalColors::Auto, nullptr, "xterm-256color", ColourMode::Palette256},
      {TerminalColors::Auto, "yes", "linux", ColourMode::Palette256},
      {TerminalColors::Auto, nullptr, nullptr, ColourMode::Palette256},
      {TerminalColors::TrueColor, nullptr, "linux", ColourMode::TrueColor},
      {TerminalColors::Palette256, "truecolor", "xterm", ColourMode::Palette256},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseColourMode(c.asked, c.colorterm, c.term), c.want)
        << (c.colorterm ? c.colorterm : "-") << " " << (c.term ? c.term : "-");
  }
  EXPECT_EQ(ChooseRepertoire("linux"), GlyphRepertoire::Cp437);
  EXPECT_EQ(ChooseRepertoire("xterm-256color"), GlyphRepertoire::BlockElements);
  EXPECT_EQ(ChooseRepertoire(nullptr), GlyphRepertoire::BlockElements);
}

TEST(TerminalChoice, GraphicsAsAskedOrAsTheTerminalSays) {
  TerminalAbilities both;
  both.answered = both.kitty = both.sixel = true;
  TerminalAbilities sixel;
  sixel.answered = sixel.sixel = true;
  const TerminalAbilities silent;
  EXPECT_EQ(ChooseGraphics(TerminalGraphics::Auto, both), TerminalGraphics::Kitty);
  EXPECT_EQ(ChooseGraphics(TerminalGraphics::Auto, sixel), TerminalGraphics::Sixel);
  // A terminal that gave no answer gets no graphics with Auto, but an explicit request is followed
  // without one, as with Kitty below.
  EXPECT_EQ(ChooseGraphics(TerminalGraphics::Auto, silent), TerminalGraphics::None);
  EXPECT_EQ(ChooseGraphics(TerminalGraphics::Sixel, both), TerminalGraphics::Sixel);
  EXPECT_EQ(ChooseGraphics(TerminalGraphics::Kitty, silent), TerminalGraphics::Kitty);
  EXPECT_EQ(ChooseGraphics(TerminalGraphics::None, both), TerminalGraphics::None);
  // One sign is enough: the first argument alone, the second alone, or a terminal name such as
  // screen-256color or tmux-256color.
  EXPECT_TRUE(InsideMultiplexer("tmux-socket,4,0", nullptr, "xterm-256color"));
  EXPECT_TRUE(InsideMultiplexer(nullptr, "1234.pts-0.host", "xterm"));
  EXPECT_TRUE(InsideMultiplexer(nullptr, nullptr, "screen-256color"));
  EXPECT_TRUE(InsideMultiplexer("", "", "tmux-256color"));
  EXPECT_FALSE(InsideMultiplexer("", nullptr, "xterm-kitty"));
  EXPECT_FALSE(InsideMultiplexer(nullptr, nullptr, nullptr));
  EXPECT_TRUE(DrawsCharactersOnly("linux"));
  EXPECT_FALSE(DrawsCharactersOnly("xterm-256color"));
  EXPECT_FALSE(DrawsCharactersOnly(nullptr));
}

TEST(TerminalChoice, NoTerminalNoBackend) {
  // Standard input alone is replaced, so the refusal must come wherever standard output leads.
  // Both are back in order before the checks, which keeps a failure from affecting later tests.
  const int savedStdin = ::dup(0);
  const int null = ::open("/dev/null", O_RDONLY);
  ::dup2(null, 0);
  std::string why;
  const auto backend = OpenTerminalBackend(PlatformOptions{}, &why);
  ::dup2(savedStdin, 0);
  ::close(savedStdin);
  ::close(null);
  EXPECT_EQ(backend, nullptr);
  EXPECT_EQ(why, "standard input and output are not a terminal");
}

}  // namespace
}  // namespace klv5
