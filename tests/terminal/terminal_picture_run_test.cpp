// SPDX-License-Identifier: GPL-2.0-or-later
// The intro drawn as pixels on pseudo-terminals of the tests' own: the way of drawing that
// the terminal's answers choose, and every end, stop and resize deleting the picture placed
// and giving the terminal back.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tests/terminal/fake_terminal.h"

namespace klv5 {
namespace {

using std::chrono::milliseconds;
using test::FakeTerminal;
using test::FakeTerminalSetup;

constexpr milliseconds kPatience{30000};
constexpr char kGiveBack[] = "\x1b[0m\x1b[?25h\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
constexpr char kKittyImage[] = "\x1b_Ga=T,";
constexpr char kKittyDelete[] = "\x1b_Ga=d,d=I,q=2,i=5150\x1b\\";
constexpr char kSixelImage[] = "\x1bP";

// A terminal of 100 x 30 cells of 10 x 20 pixels that answers the questions at the start at
// once with `answer`.
FakeTerminalSetup Answering(const std::string& answer) {
  FakeTerminalSetup setup;
  setup.pixelWidth = 1000;
  setup.pixelHeight = 600;
  setup.environment = {"COLORTERM=truecolor"};
  setup.answer = [answer](const std::string& output, std::size_t& seen, milliseconds* wait) {
    const std::size_t at = output.find("\x1b[c", seen);
    if (at == std::string::npos) return std::string();
    seen = at + 3;
    *wait = milliseconds(0);
    return answer;
  };
  return setup;
}

class IntroInPixels : public ::testing::Test {
 protected:
  IntroInPixels() : dir_("pixels-run") {
    std::string error;
    EXPECT_TRUE(test::WriteIssue(dir_.path().string(), test::FixtureContent(), &error)) << error;
  }
  test::TempDir dir_;
};

struct Choice {
  const char* name;
  const char* terminal;
  std::string answer;
  const char* drawing;  // what the intro's frames start with
};

class TheTerminalsAnswerChooses : public IntroInPixels, public ::testing::WithParamInterface<Choice> {};

// Ctrl+C in the intro: the run ends in order, the picture goes, the terminal is given back.
TEST_P(TheTerminalsAnswerChooses, AndCtrlCInTheIntroDeletesThePicture) {
  const Choice& c = GetParam();
  FakeTerminal terminal(KLV5_READER, {"--display=terminal"}, dir_.path(), Answering(c.answer));
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.WaitForOutput("\x1b[2J", kPatience));
  const std::size_t cleared = terminal.Output().find("\x1b[2J");
  ASSERT_TRUE(terminal.WaitForOutput(c.drawing, kPatience, cleared)) << c.terminal;
  for (const char* other : {kKittyImage, kSixelImage}) {
    if (std::string(other) != c.drawing) {
      EXPECT_EQ(terminal.Output().find(other, cleared), std::string::npos) << c.terminal;
    }
  }
  terminal.Type("\x03");
  EXPECT_EQ(terminal.WaitEnd(kPatience), 130);
  ASSERT_TRUE(terminal.WaitForOutput(kGiveBack, kPatience));
  const std::string output = terminal.Output();
  const std::size_t lastPicture = output.rfind(c.drawing);
  const std::size_t end = output.rfind(kGiveBack);
  ASSERT_GT(end, lastPicture);
  if (std::string(c.drawing) == kKittyImage) {
    EXPECT_NE(output.find(kKittyDelete, lastPicture), std::string::npos) << "kitty's image was not deleted";
  }
  EXPECT_NE(output.find("\x1b[2J", lastPicture), std::string::npos) << "the picture stays on the screen";
  EXPECT_TRUE(terminal.LineMode());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TheTerminalsAnswerChooses,
    ::testing::Values(Choice{"Kitty", "kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", kKittyImage},
                      Choice{"Vt340", "a VT340", "\x1b[?63;1;2;4;6;9;15;22c", kSixelImage},
                      Choice{"Both", "a terminal with both", "\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22c", kKittyImage}),
    [](const ::testing::TestParamInfo<Choice>& info) { return std::string(info.param.name); });

// A stop from outside gives the terminal back without the picture; the continue draws it
// again; a resize places it anew at its new size; the end deletes it.
TEST_F(IntroInPixels, StopContinueAndResizeDeleteThePictureAndDrawItAgain) {
  FakeTerminal terminal(KLV5_READER, {"--display=terminal", "--graphics=kitty"}, dir_.path(), Answering(""));
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.WaitForOutput(kKittyImage, kPatience)) << terminal.Output().size();
  ASSERT_EQ(::kill(terminal.pid(), SIGTSTP), 0);
  ASSERT_TRUE(terminal.WaitForOutput(kGiveBack, kPatience));
  // (A process of a session of its own has nobody to continue it: the stop ends at once.)
  ASSERT_EQ(::kill(terminal.pid(), SIGCONT), 0);
  const std::string stopped = terminal.Output();
  const std::size_t givenBack = stopped.find(kGiveBack);
  const std::size_t deleted = stopped.rfind(kKittyDelete, givenBack);
  EXPECT_NE(deleted, std::string::npos);
  EXPECT_GT(deleted, stopped.rfind(kKittyImage, givenBack));
  ASSERT_TRUE(terminal.WaitForOutput(kKittyImage, kPatience, givenBack));
  // 100 x 30 cells of 10 x 20 pixels hold twice 320 x 240; 120 x 45 of 8 x 17 three times.
  EXPECT_NE(terminal.Output().find("s=640,v=480", givenBack), std::string::npos);
  const std::size_t beforeResize = terminal.OutputSize();
  terminal.Resize(120, 45, 960, 765);
  ASSERT_TRUE(terminal.WaitForOutput("s=960,v=720", kPatience, beforeResize));
  EXPECT_NE(terminal.Output().find(kKittyDelete, beforeResize), std::string::npos);
  terminal.Type("\x03");
  EXPECT_EQ(terminal.WaitEnd(kPatience), 130);
  const std::string output = terminal.Output();
  EXPECT_GT(output.rfind(kKittyDelete), output.rfind(kKittyImage));
  EXPECT_GT(output.rfind(kGiveBack), output.rfind(kKittyDelete));
  EXPECT_TRUE(terminal.LineMode());
}

}  // namespace
}  // namespace klv5
