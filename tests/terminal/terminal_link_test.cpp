// SPDX-License-Identifier: GPL-2.0-or-later
// The reader at the end of a slow link: a pseudo-terminal whose other side takes 100 KB a
// second. The intro keeps the PC's time (the menu comes about when it comes through a link
// that takes everything at once) and a key in the menu is answered at once, whatever the
// way of drawing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tests/terminal/fake_terminal.h"

namespace klv5 {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using test::Clock;
using test::FakeTerminal;
using test::FakeTerminalSetup;

constexpr long kSlowLink = 100 * 1000;  // bytes a second
// Longer than the intro (14 s) and the loading screen on a loaded machine.
constexpr milliseconds kPatience{60000};

double Seconds(Clock::duration d) { return double(duration_cast<milliseconds>(d).count()) / 1000.0; }

class SlowLink : public ::testing::TestWithParam<std::string> {
 protected:
  SlowLink() : dir_("slow-link") {
    std::string error;
    EXPECT_TRUE(test::WriteIssue(dir_.path().string(), test::FixtureContent(), &error)) << error;
  }
  FakeTerminalSetup Setup(long bytesPerSecond) const {
    FakeTerminalSetup setup;
    setup.bytesPerSecond = bytesPerSecond;
    setup.environment = {"COLORTERM=truecolor"};
    setup.pixelWidth = 1000;  // cells of 10 x 20 pixels
    setup.pixelHeight = 600;
    return setup;
  }
  test::TempDir dir_;
};

TEST_P(SlowLink, TheIntroKeepsThePcsTimeAndAKeyInTheMenuIsAnsweredAtOnce) {
  const std::vector<std::string> args{"--display=terminal", "--graphics=" + GetParam()};
  // Both at once: the same machine load for each.
  FakeTerminal fast(KLV5_READER, args, dir_.path(), Setup(0));
  FakeTerminal slow(KLV5_READER, args, dir_.path(), Setup(kSlowLink));
  ASSERT_TRUE(fast.started() && slow.started());
  const auto fastMenu = fast.WaitForOutput("Framed article", kPatience);
  ASSERT_TRUE(fastMenu) << fast.Output().size() << " bytes came";
  const auto slowMenu = slow.WaitForOutput("Framed article", kPatience);
  ASSERT_TRUE(slowMenu) << slow.Output().size() << " bytes came";
  const double fastTime = Seconds(*fastMenu - fast.startTime());
  const double slowTime = Seconds(*slowMenu - slow.startTime());
  // Drawn as asked: the intro in pixels where graphics are on.
  const bool sixel = fast.Output().find("\x1bPq") != std::string::npos || fast.Output().find("\x1bP0;") != std::string::npos;
  const bool kitty = fast.Output().find("\x1b_Ga=") != std::string::npos;
  EXPECT_EQ(sixel, GetParam() == "sixel");
  EXPECT_EQ(kitty, GetParam() == "kitty");
  EXPECT_LT(slowTime - fastTime, 2.0) << "the menu came after " << fastTime << " s at once and after " << slowTime
                                      << " s through the slow link";
  // Down moves the bar: the next entry is drawn again in the bar's colours.
  const std::size_t before = slow.OutputSize();
  const auto pressed = Clock::now();
  slow.Type("\x1b[B");
  const auto answered = slow.WaitForOutput("Full-screen article", milliseconds(10000), before);
  ASSERT_TRUE(answered);
  EXPECT_LT(Seconds(*answered - pressed), 0.5);
  std::printf("%s: the menu came after %.2f s at once and %.2f s through 100 KB/s; Down was answered in %.3f s\n",
              GetParam().c_str(), fastTime, slowTime, Seconds(*answered - pressed));
  slow.Type("\x1b\x1b");
  EXPECT_EQ(slow.WaitEnd(milliseconds(20000)), 0);
  EXPECT_TRUE(slow.LineMode());
}

INSTANTIATE_TEST_SUITE_P(EveryWayOfDrawing, SlowLink, ::testing::Values("none", "sixel", "kitty"));

}  // namespace
}  // namespace klv5
