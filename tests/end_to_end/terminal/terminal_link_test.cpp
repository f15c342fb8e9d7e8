// SPDX-License-Identifier: GPL-2.0-or-later
// The reader at the end of a slow link: a pseudo-terminal whose other side takes 100 KB a
// second. The intro keeps the PC's time (the menu comes about when it comes through a link
// that takes everything at once) and a key in the menu is answered at once, whatever the
// way of drawing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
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

constexpr long kSlowLink = 100 * 1000;  // bytes a second
// Longer than the intro (14 s) and the loading screen on a loaded machine.
constexpr milliseconds kPatience{60000};

class SlowLink : public ::testing::Test {
 protected:
  SlowLink() : dir_("slow-link") {
    std::string error;
    EXPECT_TRUE(test::WriteIssue(dir_.path().string(), test::FixtureContent(), &error)) << error;
  }
  static FakeTerminalSetup LinkOf(long bytesPerSecond) {
    FakeTerminalSetup setup;
    setup.bytesPerSecond = bytesPerSecond;
    setup.environment = {"COLORTERM=truecolor"};
    setup.pixelWidth = 1000;  // cells of 10 x 20 pixels
    setup.pixelHeight = 600;
    return setup;
  }
  test::TempDir dir_;
};

// Every way of drawing at once, each through a link that takes everything at once and one of
// 100 KB/s: the same machine load for all, and one intro's time for the test.
TEST_F(SlowLink, TheIntroKeepsThePcsTimeAndAKeyInTheMenuIsAnsweredAtOnce) {
  const std::vector<std::string> ways{"none", "sixel", "kitty"};
  std::vector<std::unique_ptr<FakeTerminal>> fast, slow;
  for (const std::string& way : ways) {
    const std::vector<std::string> args{"--display=terminal", "--graphics=" + way};
    fast.push_back(std::make_unique<FakeTerminal>(KLV5_READER, args, dir_.path(), LinkOf(0)));
    slow.push_back(std::make_unique<FakeTerminal>(KLV5_READER, args, dir_.path(), LinkOf(kSlowLink)));
    ASSERT_TRUE(fast.back()->started() && slow.back()->started());
  }
  for (std::size_t i = 0; i < ways.size(); ++i) {
    SCOPED_TRACE(ways[i]);
    const auto fastMenu = fast[i]->WaitForOutput("Framed article", kPatience);
    ASSERT_TRUE(fastMenu) << fast[i]->Output().size() << " bytes came";
    const auto slowMenu = slow[i]->WaitForOutput("Framed article", kPatience);
    ASSERT_TRUE(slowMenu) << slow[i]->Output().size() << " bytes came";
    const double fastTime = Seconds(*fastMenu - fast[i]->startTime());
    const double slowTime = Seconds(*slowMenu - slow[i]->startTime());
    // Drawn as asked: the intro in pixels where graphics are on.
    const std::string output = fast[i]->Output();
    const bool sixel = output.find("\x1bPq") != std::string::npos || output.find("\x1bP0;") != std::string::npos;
    const bool kitty = output.find("\x1b_Ga=") != std::string::npos;
    EXPECT_EQ(sixel, ways[i] == "sixel");
    EXPECT_EQ(kitty, ways[i] == "kitty");
    EXPECT_LT(slowTime - fastTime, 2.0) << "the menu came after " << fastTime << " s at once and after " << slowTime
                                        << " s through the slow link";
    // Down moves the bar: the next entry is drawn again in the bar's colours.
    const std::size_t before = slow[i]->OutputSize();
    const auto pressed = Clock::now();
    slow[i]->Type("\x1b[B");
    const auto answered = slow[i]->WaitForOutput("Full-screen article", milliseconds(10000), before);
    ASSERT_TRUE(answered);
    EXPECT_LT(Seconds(*answered - pressed), 0.5);
    std::printf("%s: the menu came after %.2f s at once and %.2f s through 100 KB/s; Down was answered in %.3f s\n",
                ways[i].c_str(), fastTime, slowTime, Seconds(*answered - pressed));
    slow[i]->Type("\x1b\x1b");
  }
  for (std::size_t i = 0; i < ways.size(); ++i) {
    EXPECT_EQ(slow[i]->WaitEnd(milliseconds(20000)), 0) << ways[i];
    EXPECT_TRUE(slow[i]->LineMode()) << ways[i];
  }
}

}  // namespace
}  // namespace klv5
