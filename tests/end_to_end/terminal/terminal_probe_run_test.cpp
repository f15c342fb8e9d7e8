// SPDX-License-Identifier: GPL-2.0-or-later
// What the reader asks the terminal at the start, against terminals that answer late or
// never, and inside tmux: the start waits no longer than its timeout, an answer that comes
// late is no key, and nothing strays onto the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/end_to_end/terminal/fake_terminal.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"

namespace klv5 {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using test::Clock;
using test::FakeTerminal;
using test::FakeTerminalSetup;
using test::Seconds;

constexpr milliseconds kPatience{30000};
// The reader's own wait for the answers, and what a loaded machine may add to it.
constexpr double kProbeTimeout = 0.4;
constexpr double kLeeway = 1.5;
constexpr char kQuestion[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[16t\x1b[?2;1;0S\x1b[c";
constexpr char kClear[] = "\x1b[0m\x1b[H\x1b[2J";
// What a terminal with both ways of drawing answers.
constexpr char kAnswer[] = "\x1b_Gi=31;OK\x1b\\\x1b[6;16;8t\x1b[?62;4;22c";

// A terminal that answers the device attributes `delay` after they were asked for.
FakeTerminalSetup AnsweringAfter(milliseconds delay) {
  FakeTerminalSetup setup;
  setup.answer = [delay](const std::string& output, std::size_t& seen, milliseconds* wait) {
    const std::size_t at = output.find("\x1b[c", seen);
    if (at == std::string::npos) return std::string();
    seen = at + 3;
    *wait = delay;
    return std::string(kAnswer);
  };
  return setup;
}

class TerminalQuestions : public ::testing::Test {
 protected:
  TerminalQuestions() : dir_("probe") {
    std::string error;
    EXPECT_TRUE(test::WriteIssue(dir_.path().string(), test::FixtureContent(), &error)) << error;
  }
  // The reader in the menu answers Down at once and ends with Esc, Esc: no key came from
  // the terminal's answers.
  static void ExpectTheMenuAnswersKeys(FakeTerminal& terminal) {
    ASSERT_TRUE(terminal.WaitForOutput("Framed article", kPatience)) << terminal.Output();
    const std::size_t before = terminal.OutputSize();
    terminal.Type("\x1b[B");
    EXPECT_TRUE(terminal.WaitForOutput("Full-screen article", kPatience, before));
    terminal.Type("\x1b\x1b");
    EXPECT_EQ(terminal.WaitEnd(kPatience), 0);
    EXPECT_TRUE(terminal.LineMode());
  }
  // The question comes first, the clear right after it; the seconds between the two.
  static double AskedThenCleared(FakeTerminal& terminal) {
    const auto cleared = terminal.WaitForOutput(kClear, kPatience);
    EXPECT_TRUE(cleared);
    const std::string output = terminal.Output();
    EXPECT_EQ(output.find(kQuestion), 0u) << "the question is not the first thing written";
    const auto asked = terminal.WaitForOutput(kQuestion, kPatience);
    EXPECT_EQ(output.find(kClear), std::string(kQuestion).size()) << "something before the clear";
    return cleared && asked ? Seconds(*cleared - *asked) : 1e9;
  }
  test::TempDir dir_;
};

TEST_F(TerminalQuestions, ATerminalThatNeverAnswersHoldsTheStartUpOnlyForTheTimeout) {
  FakeTerminal terminal(KLV5_READER, {"--display=terminal", "/novga"}, dir_.path(), {});
  ASSERT_TRUE(terminal.started());
  const double held = AskedThenCleared(terminal);
  EXPECT_GE(held, kProbeTimeout - 0.05);
  EXPECT_LT(held, kProbeTimeout + kLeeway);
  ExpectTheMenuAnswersKeys(terminal);
}

TEST_F(TerminalQuestions, AnAnswerAfterTheTimeoutIsNoKeyAndDrawingStaysInCharacters) {
  FakeTerminal terminal(KLV5_READER, {"--display=terminal", "/novga"}, dir_.path(), AnsweringAfter(milliseconds(1500)));
  ASSERT_TRUE(terminal.started());
  const double held = AskedThenCleared(terminal);
  EXPECT_LT(held, kProbeTimeout + kLeeway);
  ExpectTheMenuAnswersKeys(terminal);
  const std::string output = terminal.Output();
  EXPECT_EQ(output.find("\x1b_G", 1), std::string::npos) << "kitty graphics after a late answer";
  EXPECT_EQ(output.find("\x1bP"), std::string::npos) << "sixel after a late answer";
}

TEST_F(TerminalQuestions, InsideTmuxNothingIsAsked) {
  FakeTerminalSetup setup = AnsweringAfter(milliseconds(0));
  setup.environment = {"TMUX=tmux-socket,1,0"};
  FakeTerminal terminal(KLV5_READER, {"--display=terminal", "/novga"}, dir_.path(), setup);
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.WaitForOutput(kClear, kPatience));
  EXPECT_EQ(terminal.Output().find(kClear), 0u);
  ExpectTheMenuAnswersKeys(terminal);
  EXPECT_EQ(terminal.Output().find("\x1b_G"), std::string::npos);
  EXPECT_EQ(terminal.Output().find("\x1b[c"), std::string::npos);
}

// --- In a real tmux --------------------------------------------------------------------

// The menu in a tmux pane of 100 x 30: the PC's 80 x 25 in its middle and nothing else on the
// screen but the shell's line after the end.
TEST_F(TerminalQuestions, InTmuxTheScreenHasNothingButThePcs) {
  if (test::Shell("tmux -V").find("tmux") == std::string::npos) GTEST_SKIP() << "tmux is not installed";
  const std::string tmux = "env -u TMUX tmux -u -L klv5probe-" + std::to_string(::getpid()) + " ";
  test::Shell(tmux + "-f /dev/null new-session -d -x 100 -y 30 -s main \"env PS1='$ ' sh\" 2>&1");
  const std::string socket = test::Shell(tmux + "display-message -p '#{socket_path}'");
  const std::string command = "cd " + dir_.path().string() + " && " KLV5_READER " --display=terminal /novga; clear";
  test::Shell(tmux + "send-keys -t main -l '" + command + "' \\; send-keys -t main Enter");
  auto screen = [&] { return test::Shell(tmux + "capture-pane -p -t main"); };
  const auto until = Clock::now() + kPatience;
  std::string seen;
  while (Clock::now() < until && (seen = screen()).find("Framed article") == std::string::npos) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  ASSERT_NE(seen.find("Framed article"), std::string::npos) << seen;
  // Rows 0-1 and 27-29 lie outside the PC's screen, and so do the columns 0-9 and 90-99.
  int row = 0;
  for (std::size_t at = 0; at < seen.size(); ++row) {
    const std::size_t end = seen.find('\n', at);
    const std::string line = seen.substr(at, end - at);
    at = end == std::string::npos ? seen.size() : end + 1;
    if (row < 2 || row >= 27) {
      EXPECT_EQ(line.find_first_not_of(' '), std::string::npos) << "row " << row << ": " << line;
    } else {
      EXPECT_EQ(line.substr(0, 10).find_first_not_of(' '), std::string::npos) << "row " << row << ": " << line;
    }
  }
  test::Shell(tmux + "send-keys -t main Escape Escape");
  test::Shell(tmux + "kill-server 2>&1");
  if (!socket.empty()) ::unlink(socket.substr(0, socket.find('\n')).c_str());
}

}  // namespace
}  // namespace klv5
