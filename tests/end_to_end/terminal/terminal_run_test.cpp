// SPDX-License-Identifier: GPL-2.0-or-later
// Whole runs of the reader in a real terminal: a shell in a detached tmux session of a fixed
// size (on a private server socket), keys sent with send-keys, the screen read back with
// capture-pane.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tests/support/waiting.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

using test::kPatience;

// A captured row without its colour escapes.
std::string Plain(const std::string& row) {
  std::string out;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '\x1b') {
      while (i < row.size() && row[i] != 'm') ++i;
    } else {
      out += row[i];
    }
  }
  return out;
}

// The cells of a captured row (with its escapes) before the first one that has a colour of
// its own, or -1 when none has: where a picture starts in that row.
int FirstColouredCell(const std::string& row) {
  int cells = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '\x1b') {
      const std::size_t end = row.find('m', i);
      if (end == std::string::npos) return -1;
      const std::string escape = row.substr(i, end + 1 - i);
      if (escape.find("[48;") != std::string::npos || escape.find(";48;") != std::string::npos) return cells;
      i = end;
    } else if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) {
      ++cells;  // the first byte of a character
    }
  }
  return -1;
}

// The foreground escape in force where `text` starts in a captured row, or "" without one.
std::string ForegroundAt(const std::string& row, const std::string& text) {
  const std::size_t at = row.find(text);
  if (at == std::string::npos) return "";
  const std::size_t fg = row.rfind("\x1b[38;", at);
  if (fg == std::string::npos) return "";
  return row.substr(fg + 2, row.find('m', fg) - fg - 2);
}

// A shell in a tmux pane of its own, on a tmux server of its own.
class Pane {
 public:
  Pane(int columns, int rows) {
    static int count = 0;
    socket_ = "klv5test-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
    Tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
         " -s main \"env PS1='$ ' sh\"");
    socketPath_ = Tmux("display-message -p '#{socket_path}'");
    if (!socketPath_.empty() && socketPath_.back() == '\n') socketPath_.pop_back();
  }
  ~Pane() {
    Tmux("kill-server");
    if (socketPath_.find(socket_) != std::string::npos) ::unlink(socketPath_.c_str());
  }

  // (Not the tmux a developer may be running these tests in.)
  std::string Tmux(const std::string& args) const {
    return test::Shell("env -u TMUX tmux -u -L " + socket_ + " " + args + " 2>&1");
  }
  // The pane's cursor and mouse modes: "cursor mouse-any mouse-sgr", each 0 or 1.
  std::string Modes() const {
    return Tmux("display-message -p -t main '#{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag}'");
  }
  // Types a command line and Enter.
  void Run(const std::string& line) const {
    Tmux("send-keys -t main -l " + test::ShellQuote(line) + " \\; send-keys -t main Enter");
  }
  void Keys(const std::string& keys) const { Tmux("send-keys -t main " + keys); }
  // The screen's rows (from 0); with escapes, their colours too.
  std::vector<std::string> Screen(bool escapes = false) const {
    return test::Lines(Tmux(std::string("capture-pane -p") + (escapes ? " -e" : "") + " -t main"));
  }
  // The screen's lines as the programs wrote them, trailing blanks removed: a line longer
  // than the pane is wide, which the pane wraps onto the rows below, is one line here, so
  // that a message naming a long path reads whole whatever the pane's width.
  std::vector<std::string> JoinedLines() const {
    std::vector<std::string> lines = test::Lines(Tmux("capture-pane -p -J -t main"));
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    return lines;
  }
  std::string Row(int row, bool escapes = false) const {
    const auto screen = Screen(escapes);
    return row < int(screen.size()) ? screen[std::size_t(row)] : std::string();
  }
  // Polls the screen until `ok` holds for it; false after the patience has run out.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& ok, bool escapes = false) const {
    return test::WaitUntil([&] { return ok(Screen(escapes)); }, kPatience, std::chrono::milliseconds(20));
  }
  // Until row `row` (from 0) holds `text`.
  bool WaitForRow(int row, const std::string& text, bool escapes = false) const {
    return WaitFor(
        [&](const std::vector<std::string>& s) {
          return row < int(s.size()) && s[std::size_t(row)].find(text) != std::string::npos;
        },
        escapes);
  }
  // Until a line (of JoinedLines) holds `text`.
  bool WaitForText(const std::string& text) const {
    return test::WaitUntil(
        [&] {
          for (const std::string& line : JoinedLines()) {
            if (line.find(text) != std::string::npos) return true;
          }
          return false;
        },
        kPatience, std::chrono::milliseconds(20));
  }
  std::string Dump() const {
    std::string s;
    for (const std::string& line : Screen()) s += line + "\n";
    return s;
  }

 private:
  std::string socket_;
  std::string socketPath_;
};

// The panes of 100 x 30 show the PC's 80 x 25 in their middle: its row r is the pane's row
// kTop + r, its column c the pane's kLeft + c (all from 0).
constexpr int kTop = 2;
constexpr int kLeft = 10;

class TerminalRun : public ::testing::Test {
 protected:
  TerminalRun() : dir_("terminal") {
    std::string error;
    EXPECT_TRUE(test::WriteIssue(dir_.path().string(), test::FixtureContent(), &error)) << error;
  }
  static void SetUpTestSuite() {
    ASSERT_NE(test::Shell("tmux -V").find("tmux"), std::string::npos)
        << "tmux is needed (scripts/install-deps installs it)";
  }
  // The reader in the issue directory with `environment` set, then its exit code.
  std::string Command(const std::string& environment, const std::string& args = "/novga") const {
    return "cd " + dir_.path().string() + " && " + environment + " " KLV5_READER " --display=terminal " + args +
           "; echo EXIT=$?";
  }
  test::TempDir dir_;
};

TEST_F(TerminalRun, LoadingMenusPagerAndTheClosingPage) {
  Pane pane(100, 30);
  pane.Run(Command("COLORTERM=truecolor"));
  // The last status stage fades in to white.
  const std::string status = "KLV_LOAD : Initializing Sound System";
  ASSERT_TRUE(pane.WaitFor(
      [&](const std::vector<std::string>& s) {
        const std::string row = s.size() > kTop + 21 ? s[kTop + 21] : "";
        return Plain(row) == std::string(kLeft + 21, ' ') + status && ForegroundAt(row, status) == "38;2;255;255;255";
      },
      true))
      << pane.Dump();
  // The menu: its first entry selected, white on red.
  ASSERT_TRUE(pane.WaitForRow(kTop + 7, " Framed article ")) << pane.Dump();
  ASSERT_TRUE(pane.WaitForRow(kTop + 1, "MAIN MENU"));
  // (A blank's foreground is whatever the terminal had: only its background is set.)
  const std::string kRedBar = "\x1b[48;2;170;0;0m \x1b[38;2;255;255;255m";
  EXPECT_NE(pane.Row(kTop + 7, true).find(kRedBar + "Framed article "), std::string::npos) << pane.Row(kTop + 7, true);
  // Down moves the bar.
  pane.Keys("Down");
  ASSERT_TRUE(pane.WaitForRow(kTop + 8, kRedBar + "Full-screen article ", true)) << pane.Row(kTop + 8, true);
  EXPECT_EQ(pane.Row(kTop + 7, true).find(kRedBar + "Framed article "), std::string::npos);
  // F1: the status page, and a key back.
  pane.Keys("F1");
  ASSERT_TRUE(pane.WaitForRow(kTop + 1, "STATUS")) << pane.Dump();
  ASSERT_TRUE(pane.WaitForRow(kTop + 20, "Ansi")) << pane.Dump();
  pane.Keys("Space");
  ASSERT_TRUE(pane.WaitForRow(kTop + 1, "MAIN MENU")) << pane.Dump();
  // Up and Enter: the framed pager, with its frame and the article's first lines.
  pane.Keys("Up");
  ASSERT_TRUE(pane.WaitForRow(kTop + 7, kRedBar + "Framed article ", true));
  pane.Keys("Enter");
  ASSERT_TRUE(pane.WaitForRow(kTop + 9, "framed line 1")) << pane.Dump();
  EXPECT_TRUE(pane.WaitForRow(kTop + 1, "ARTICLE FRAME")) << pane.Dump();
  EXPECT_EQ(pane.Row(kTop + 24).substr(kLeft, 3), "\xe2\x95\x9a");  // the frame's bottom left corner
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForRow(kTop + 1, "MAIN MENU")) << pane.Dump();
  // Esc leaves: page 8 stays in the terminal, the shell goes on below it.
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForRow(kTop + 25, "EXIT=0")) << pane.Dump();
  const auto screen = pane.Screen();
  EXPECT_NE(screen[kTop + 1].find("SEE YOU SOON"), std::string::npos) << pane.Dump();
  EXPECT_NE(screen[kTop + 23].find("page 8"), std::string::npos);
  EXPECT_EQ(screen[kTop + 24].substr(kLeft, 3), "\xe2\x95\x9a");
  EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
}

// The host's reason for a start-up error is written to standard error once the terminal is
// handed back: below the PC's last screen, never on it.
TEST_F(TerminalRun, TheReasonForAStartUpErrorFollowsTheLastScreen) {
  fs::remove(dir_ / "klv5.dat");
  ASSERT_EQ(::mkfifo((dir_ / "klv5.dat").c_str(), 0644), 0);
  Pane pane(100, 30);
  pane.Run(Command("COLORTERM=truecolor"));
  ASSERT_TRUE(pane.WaitForText("EXIT=1")) << pane.Dump();
  const std::vector<std::string> screen = pane.Screen();
  int message = -1, reason = -1, exit = -1;
  for (int i = 0; i < int(screen.size()); ++i) {
    const std::string& row = screen[std::size_t(i)];
    if (row.find("KLV_ERROR : Datafile missing! (klv5.dat)") != std::string::npos) message = i;
    if (row.find("klv5.dat: a FIFO, not a regular file") != std::string::npos) {
      EXPECT_EQ(reason, -1) << "written twice\n" << pane.Dump();
      reason = i;
    }
    if (row.find("EXIT=1") != std::string::npos) exit = i;
  }
  EXPECT_EQ(message, kTop) << pane.Dump();
  EXPECT_GT(reason, message) << pane.Dump();
  EXPECT_LT(reason, exit) << pane.Dump();
  // In the terminal's own colours: nothing of the PC's is in force where it starts.
  const std::string row = pane.Row(reason, true);
  const std::string before = row.substr(0, row.find("klv5.dat:"));
  EXPECT_EQ(before.find("\x1b[38;"), std::string::npos) << row;
  EXPECT_EQ(before.find("\x1b[48;"), std::string::npos) << row;
}

TEST_F(TerminalRun, CtrlCInTheMenuEndsInOrderAndLeavesTheTerminalSane) {
  Pane pane(100, 30);
  // No word of 24-bit colour: the 256-colour palette.
  pane.Run(Command("COLORTERM="));
  ASSERT_TRUE(pane.WaitForRow(kTop + 7, " Framed article ")) << pane.Dump();
  // White on red as palette entries 231 and 124.
  EXPECT_NE(pane.Row(kTop + 7, true).find("\x1b[48;5;124m \x1b[38;5;231mFramed article "), std::string::npos)
      << pane.Row(kTop + 7, true);
  // In the menu: the cursor hidden as the PC has it, mouse reports with motion, SGR form.
  EXPECT_EQ(pane.Modes(), "0 1 1\n");
  pane.Keys("C-c");
  ASSERT_TRUE(pane.WaitForText("EXIT=130")) << pane.Dump();
  EXPECT_EQ(pane.Modes(), "1 0 0\n");
  // The shell writes in the terminal's own colours again, below the last screen.
  const std::string exitRow = pane.Row(kTop + 25, true);
  EXPECT_NE(exitRow.find("EXIT=130"), std::string::npos) << pane.Dump();
  EXPECT_EQ(exitRow.find("\x1b[38;"), std::string::npos) << exitRow;
  EXPECT_EQ(exitRow.find("\x1b[48;"), std::string::npos) << exitRow;
  EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
  EXPECT_NE(pane.Row(kTop + 1).find("MAIN MENU"), std::string::npos);  // the last screen stays
  pane.Run("stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo -e isig -e icrnl | tr '\\n' ' '; echo STTY");
  ASSERT_TRUE(pane.WaitForText("icrnl isig icanon echo STTY")) << pane.Dump();
}

// A recording of a terminal run, ended by Ctrl+C, is a file that plays to that moment, with
// the music, as is the WAV file of --audio-out; the line that says so comes below the last
// screen. The host has no sound device: the music is mixed for them all the same.
TEST_F(TerminalRun, CtrlCLeavesARecordingThatPlays) {
  std::string error;
  ASSERT_TRUE(
      test::WriteFileBytes((dir_ / "klv5.cfg").string(), test::SoundConfigBytes(3, -1, -1, -1, -1, 44100, 0), &error));
  Pane pane(100, 30);
  pane.Run(Command("SDL_AUDIODRIVER=nosuchdriver", "/novga --record=run.mkv --record-height=480 --audio-out=run.wav"));
  ASSERT_TRUE(pane.WaitForRow(kTop + 7, " Framed article ")) << pane.Dump();
  // More than a second of the music has been mixed: the WAV file, which takes the same sound
  // as the recording, holds it (44100 frames of four bytes a second, after its header).
  const auto wavBytes = [&] {
    std::error_code ec;
    const auto size = fs::file_size(dir_ / "run.wav", ec);
    return ec ? 0 : size;
  };
  ASSERT_TRUE(test::WaitUntil([&] { return wavBytes() > 44 + 5 * 44100; })) << wavBytes() << " bytes\n" << pane.Dump();
  pane.Keys("C-c");
  ASSERT_TRUE(pane.WaitForText("EXIT=130")) << pane.Dump();
  EXPECT_TRUE(pane.WaitForText("klv5: recorded ")) << pane.Dump();
  const std::string probe =
      test::Shell("ffprobe -v error -show_entries stream=codec_name,height:format=duration -of csv=p=0 " +
                  (dir_ / "run.mkv").string() + " 2>&1");
  EXPECT_NE(probe.find("ffv1,480"), std::string::npos) << probe;
  EXPECT_NE(probe.find("flac"), std::string::npos) << probe;
  const std::string duration =
      test::Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 " + (dir_ / "run.mkv").string());
  EXPECT_GT(std::atof(duration.c_str()), 1.0) << duration;
  const std::string wav =
      test::Shell("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 " +
                  (dir_ / "run.wav").string() + " 2>&1");
  EXPECT_EQ(wav, "pcm_s16le,44100,2\n");
  const std::string samples = test::ReadFile(dir_ / "run.wav");
  ASSERT_GT(samples.size(), 44u + 44100u);
  EXPECT_NE(samples.find_first_not_of('\0', 44), std::string::npos) << "the music is silent";
  EXPECT_TRUE(pane.WaitForText("klv5: no audio output on this host")) << pane.Dump();
}

TEST_F(TerminalRun, AStopFromOutsideGivesTheShellItsTerminalAndTheContinueDrawsAgain) {
  Pane pane(100, 30);
  // The reader as a job of the shell, its process id in a file.
  pane.Run("cd " + dir_.path().string() +
           " && sh -c 'echo $$ > klv5.pid; exec env COLORTERM=truecolor \"$0\" --display=terminal /novga' " +
           KLV5_READER);
  ASSERT_TRUE(pane.WaitForRow(kTop + 7, " Framed article ")) << pane.Dump();
  EXPECT_EQ(pane.Modes(), "0 1 1\n");
  const pid_t pid = pid_t(std::stol(test::ReadFile(dir_ / "klv5.pid")));
  ASSERT_EQ(::kill(pid, SIGTSTP), 0);
  // Stopped: the shell has the terminal with its own modes, no mouse reports, the cursor.
  ASSERT_TRUE(pane.WaitForText("Stopped")) << pane.Dump();
  EXPECT_EQ(pane.Modes(), "1 0 0\n");
  pane.Run("stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo -e isig -e icrnl | tr '\\n' ' '; echo STTY");
  ASSERT_TRUE(pane.WaitForText("icrnl isig icanon echo STTY")) << pane.Dump();
  // Continued: the reader's modes and its whole screen again, the shell's lines gone.
  pane.Run("fg; echo FG=$?");
  ASSERT_TRUE(pane.WaitFor([](const std::vector<std::string>& s) {
    for (const std::string& line : s) {
      if (line.find("STTY") != std::string::npos || line.find("Stopped") != std::string::npos) return false;
    }
    return s.size() > kTop + 7 && s[kTop + 1].find("MAIN MENU") != std::string::npos &&
           s[kTop + 7].find(" Framed article ") != std::string::npos;
  })) << pane.Dump();
  EXPECT_EQ(pane.Modes(), "0 1 1\n");
  EXPECT_NE(pane.Row(kTop + 23).find("page 1"), std::string::npos) << pane.Dump();
  // It goes on as before: Down moves the bar, Esc leaves.
  pane.Keys("Down");
  ASSERT_TRUE(pane.WaitForRow(kTop + 8, "\x1b[48;2;170;0;0m \x1b[38;2;255;255;255mFull-screen article ", true))
      << pane.Dump();
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForText("FG=0")) << pane.Dump();
  EXPECT_EQ(pane.Modes(), "1 0 0\n");
  EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
  EXPECT_TRUE(test::ContentFilesOf(pid).empty());
}

TEST_F(TerminalRun, AClickWhosePressAndReleaseComeTogetherOpensTheEntry) {
  Pane pane(100, 30);
  pane.Run(Command(""));
  ASSERT_TRUE(pane.WaitForRow(kTop + 7, " Framed article ")) << pane.Dump();
  // Both reports in one piece of input: the reader takes them in one read.
  pane.Tmux("send-keys -t main -l " + test::ShellQuote("\x1b[<0;40;8M\x1b[<0;40;8m"));
  ASSERT_TRUE(pane.WaitForRow(kTop + 9, "framed line 1")) << pane.Dump();
  // The pager that opened did not take the same click as its own to leave: a key typed after
  // the click, which the reader takes after it, still scrolls the article.
  pane.Keys("Down");
  EXPECT_TRUE(pane.WaitForRow(kTop + 9, "framed line 2")) << pane.Dump();
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForRow(kTop + 1, "MAIN MENU")) << pane.Dump();
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForText("EXIT=0")) << pane.Dump();
}

TEST_F(TerminalRun, ASmallTerminalGetsARequestToEnlargeIt) {
  Pane pane(70, 20);
  pane.Run(Command(""));
  ASSERT_TRUE(pane.WaitForText("Please enlarge the terminal")) << pane.Dump();
  EXPECT_TRUE(pane.WaitForText("to at least 80 x 25"));
  EXPECT_TRUE(pane.WaitForText("(it is 70 x 20 now)"));
  // The request stands in the middle.
  const auto screen = pane.Screen();
  ASSERT_GE(screen.size(), 10u);
  EXPECT_EQ(screen[8], std::string(21, ' ') + "Please enlarge the terminal") << pane.Dump();
  // Made large enough, the PC's screen shows at once (in the middle of 90 columns, the
  // 26 rows one too many to move it); the program went on meanwhile.
  pane.Tmux("resize-window -t main -x 90 -y 26");
  ASSERT_TRUE(pane.WaitForRow(7, " Framed article ")) << pane.Dump();
  EXPECT_EQ(pane.Row(1).rfind("     \xe2\x95\x91", 0), 0u) << pane.Dump();  // the frame's left side
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForText("EXIT=0")) << pane.Dump();
}

// Where the host has no sound device (SDL's driver is one that does not exist), a klv5.cfg
// naming the Sound Blaster still reaches the menu, and the run ends with one line saying the
// music was not heard, written after the terminal has been handed back.
// A WAV file of --audio-out that cannot take the sound: on a disk that is full, or a FIFO
// that no program reads. The run goes on to its end, which nothing holds up, and one line
// says that the sound did not reach the file.
TEST_F(TerminalRun, AWavFileThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn) {
  std::string error;
  ASSERT_TRUE(
      test::WriteFileBytes((dir_ / "klv5.cfg").string(), test::SoundConfigBytes(3, -1, -1, -1, -1, 44100, 0), &error));
  const std::string fifo = (dir_ / "sound.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path, why;
  };
  const Case cases[] = {
      {"/dev/full", std::strerror(ENOSPC)},
      {fifo, "no program opened it for reading"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Pane pane(160, 30);
    // SDL's disk driver plays into a file of the test's: once that grows, the device has
    // taken sound, and the same sound has gone to the WAV file's side.
    const fs::path heard = dir_ / "heard.raw";
    fs::remove(heard);
    pane.Run(Command("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + heard.string(), "/novga --audio-out=" + c.path));
    ASSERT_TRUE(pane.WaitForRow(kTop + 7, " Framed article ")) << pane.Dump();
    ASSERT_TRUE(test::WaitUntil([&] {
      std::error_code ec;
      return fs::file_size(heard, ec) > 0 && !ec;
    })) << pane.Dump();
    pane.Keys("Escape");
    ASSERT_TRUE(pane.WaitForText("EXIT=0")) << pane.Dump();
    const std::string line =
        "klv5: cannot write the sound to " + c.path + ": " + c.why + "; the sound is not written from there on";
    std::size_t said = 0;
    for (const std::string& text : pane.JoinedLines()) said += text.find(line) != std::string::npos;
    EXPECT_EQ(said, 1u) << pane.Dump();
  }
}

TEST_F(TerminalRun, WithoutASoundDeviceTheRunEndsSayingTheMusicWasNotHeard) {
  std::string error;
  ASSERT_TRUE(
      test::WriteFileBytes((dir_ / "klv5.cfg").string(), test::SoundConfigBytes(3, -1, -1, -1, -1, 44100, 0), &error));
  Pane pane(140, 30);
  const fs::path raw = dir_ / "pane.raw";
  pane.Tmux("pipe-pane -t main -o " + test::ShellQuote("cat >> " + raw.string()));
  pane.Run(Command("SDL_AUDIODRIVER=nosuchdriver"));
  ASSERT_TRUE(pane.WaitForRow(kTop + 7, " Framed article ")) << pane.Dump();
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForText("EXIT=0")) << pane.Dump();
  // Below the closing page: the line, then the shell.
  const std::string prefix = "klv5: no audio output on this host (", suffix = "); the music was not heard";
  const std::string line = pane.Row(kTop + 25);
  EXPECT_EQ(line.rfind(prefix, 0), 0u) << pane.Dump();
  EXPECT_NE(line.find("nosuchdriver"), std::string::npos) << line;
  EXPECT_EQ(line.substr(line.size() - std::min(line.size(), suffix.size())), suffix) << line;
  EXPECT_NE(pane.Row(kTop + 26).find("EXIT=0"), std::string::npos) << pane.Dump();
  // In what the terminal was sent: once, and after the mouse reports were switched off,
  // the last thing the hand-back writes.
  std::string sent;
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while ((sent = test::ReadFile(raw)).find("EXIT=0") == std::string::npos && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::size_t at = sent.find(prefix);
  ASSERT_NE(at, std::string::npos) << sent;
  EXPECT_EQ(sent.find(prefix, at + 1), std::string::npos);
  const std::size_t mouseOff = sent.rfind("\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l");
  ASSERT_NE(mouseOff, std::string::npos);
  EXPECT_LT(mouseOff, at);
  EXPECT_EQ(sent.find("\x1b[", at), std::string::npos) << "escapes after the line";
}

// --audio=none never opens the host's sound device, and there is nothing to say at the end.
// SDL's disk driver, which writes the music to a file, shows whether SDL was asked. Either
// way the music reaches the WAV file asked for.
TEST_F(TerminalRun, AudioNoneOpensNoSoundDevice) {
  std::string error;
  ASSERT_TRUE(
      test::WriteFileBytes((dir_ / "klv5.cfg").string(), test::SoundConfigBytes(3, -1, -1, -1, -1, 44100, 0), &error));
  for (const bool none : {true, false}) {
    SCOPED_TRACE(none ? "--audio=none" : "--audio=auto");
    const fs::path heard = dir_ / "heard.raw";
    Pane pane(140, 30);
    const fs::path wav = dir_ / (none ? "none.wav" : "auto.wav");
    pane.Run(
        Command("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + heard.string(),
                std::string("/novga ") + (none ? "--audio=none" : "--audio=auto") + " --audio-out=" + wav.string()));
    ASSERT_TRUE(pane.WaitForRow(kTop + 7, " Framed article ")) << pane.Dump();
    // A second of music in the file, at least.
    ASSERT_TRUE(pane.WaitFor([&](const std::vector<std::string>&) {
      std::error_code ec;
      return fs::file_size(wav, ec) > 44u + 4u * 44100u;
    })) << pane.Dump();
    pane.Keys("Escape");
    ASSERT_TRUE(pane.WaitForText("EXIT=0")) << pane.Dump();
    EXPECT_EQ(fs::exists(heard), !none);
    const std::string samples = test::ReadFile(wav);
    EXPECT_NE(samples.find_first_not_of('\0', 44), std::string::npos) << "the music is silent";
    EXPECT_EQ(pane.Dump().find("klv5:"), std::string::npos) << pane.Dump();
    EXPECT_NE(pane.Row(kTop + 25).find("EXIT=0"), std::string::npos) << pane.Dump();
  }
}

// The intro's mode 13h picture, 160 x 50 cells of half blocks, in the middle of a terminal of
// 200 x 60: five rows above and below it and 20 columns at either side stay untouched.
TEST_F(TerminalRun, TheIntroPictureStandsInTheMiddleOfALargeTerminal) {
  Pane pane(200, 60);
  pane.Run(Command("COLORTERM=truecolor", ""));
  const bool centred = pane.WaitFor(
      [](const std::vector<std::string>& s) {
        if (s.size() < 60) return false;
        for (int row = 0; row < 60; ++row) {
          const int first = FirstColouredCell(s[std::size_t(row)]);
          if (first != (row >= 5 && row < 55 ? 20 : -1)) return false;
        }
        return true;
      },
      true);
  EXPECT_TRUE(centred) << pane.Dump();
  pane.Keys("C-c");
  ASSERT_TRUE(pane.WaitForText("EXIT=130")) << pane.Dump();
}

TEST_F(TerminalRun, HelpIsPrintedAsByAPlainProgram) {
  Pane pane(100, 30);
  pane.Run("echo BEFORE; " + Command("", "'/?'"));
  ASSERT_TRUE(pane.WaitForText("EXIT=0")) << pane.Dump();
  // Nothing was cleared: the shell's own lines are still there, the help text follows them.
  const std::string screen = pane.Dump();
  EXPECT_NE(screen.find("BEFORE\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Kelvarro Electronic Magazine - COMMAND LINE OPTIONS"), std::string::npos) << screen;
  EXPECT_LT(screen.find("BEFORE\n"), screen.find("Kelvarro Electronic Magazine"));
  // The help's last line is ended: the shell's next output starts a line of its own.
  EXPECT_NE(screen.find(std::string(78, '-') + "\nEXIT=0"), std::string::npos) << screen;
}

// The sample issue's Ansi/2 style loads a font of its own (a console font, with pictures for
// the position bar's cells): in the terminal its text reads as the text, and the bar cells
// show as the shapes they are drawn as.
TEST(SampleIssueInATerminal, TheAnsi2StyleReadsAsText) {
  test::TempDir dir("terminal-sample");
  for (const char* f : {"klv5.dat", "klv5.s3m"}) fs::copy_file(fs::path(SAMPLE_ISSUE) / f, dir / f);
  // The no-sound device, so that the set-up screens do not come first.
  std::string error;
  ASSERT_TRUE(
      test::WriteFileBytes((dir / "klv5.cfg").string(), test::SoundConfigBytes(4, -1, -1, -1, -1, 44100, 0), &error))
      << error;
  Pane pane(100, 30);
  pane.Run("cd " + dir.path().string() +
           " && COLORTERM=truecolor " KLV5_READER " --display=terminal /novga; echo EXIT=$?");
  ASSERT_TRUE(pane.WaitForRow(kTop + 12, "Welcome aboard")) << pane.Dump();
  // The first article, then the Ansi/2 style.
  pane.Keys("Enter");
  const std::string first = "Hello, and welcome to issue 5 of the Kelvarro Electronic Magazine.";
  ASSERT_TRUE(pane.WaitForText(first)) << pane.Dump();
  pane.Keys("a");
  // The position bar: its filled cell is a raised bead (nearly a full block), the rest of the
  // track a dotted line; no E with acute and no ae, the codes they stand on.
  auto bar = [](const std::vector<std::string>& s) {
    for (const std::string& row : s) {
      if (row.find("pos ") != std::string::npos && row.find(" line ") != std::string::npos) return row;
    }
    return std::string();
  };
  ASSERT_TRUE(pane.WaitFor([&](const std::vector<std::string>& s) {
    return bar(s).find("\xe2\x96\x87\xe2\x94\x80") != std::string::npos;  // U+2587 then U+2500
  })) << pane.Dump();
  const auto screen = pane.Screen();
  EXPECT_EQ(bar(screen).find("\xc3\x89"), std::string::npos) << bar(screen);
  EXPECT_EQ(bar(screen).find("\xc3\xa6"), std::string::npos) << bar(screen);
  const std::string text = pane.Dump();
  EXPECT_NE(text.find("Ansi/2 style"), std::string::npos) << text;
  for (const char* words :
       {"Hello, and welcome to issue 5 of the Kelvarro Electronic Magazine.",
        "paper. Ours is a program: you start it, it plays a little show, and then it",
        "the 256 characters of the PC's text screen and sixteen colours. No pictures", "What is in this issue"}) {
    EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
  }
  // The article's first line starts in the frame's first column, in the terminal's middle.
  bool placed = false;
  for (const std::string& row : screen) placed = placed || row.rfind(std::string(kLeft, ' ') + first, 0) == 0;
  EXPECT_TRUE(placed) << text;
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForRow(kTop + 10, "MAIN MENU")) << pane.Dump();
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForText("EXIT=0")) << pane.Dump();
}

}  // namespace
}  // namespace klv5
