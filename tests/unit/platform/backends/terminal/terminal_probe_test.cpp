// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's answers to the questions at the start: what each kind of terminal says, in
// pieces of any size, with keys typed in between.
#include "platform/backends/terminal/terminal_probe.h"

#include <gtest/gtest.h>

#include <string>

namespace klv5 {
namespace {

struct Answer {
  const char* terminal;
  std::string bytes;
  bool complete, kitty, sixel;
  int cellWidth, cellHeight;
  int sixelWidth = 0, sixelHeight = 0;
};

class ProbeAnswers : public ::testing::TestWithParam<Answer> {};

TEST_P(ProbeAnswers, SayWhatTheTerminalDraws) {
  const Answer& a = GetParam();
  // Whole, and a byte at a time, with a key typed before and after.
  for (std::size_t piece : {a.bytes.size() + 2, std::size_t(1)}) {
    TerminalProbe probe;
    std::string other;
    const std::string bytes = "q" + a.bytes + "\x1b[A";
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      probe.Feed(std::string_view(bytes).substr(at, piece), other);
    if (!a.complete) probe.Finish(other);
    EXPECT_EQ(probe.complete(), a.complete) << a.terminal;
    EXPECT_EQ(probe.abilities().kitty, a.kitty) << a.terminal;
    EXPECT_EQ(probe.abilities().sixel, a.sixel) << a.terminal;
    EXPECT_EQ(probe.abilities().cellWidth, a.cellWidth) << a.terminal;
    EXPECT_EQ(probe.abilities().cellHeight, a.cellHeight) << a.terminal;
    EXPECT_EQ(probe.abilities().sixelWidth, a.sixelWidth) << a.terminal;
    EXPECT_EQ(probe.abilities().sixelHeight, a.sixelHeight) << a.terminal;
    EXPECT_EQ(other, "q\x1b[A") << a.terminal << " piece " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ProbeAnswers,
    ::testing::Values(
        Answer{"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;c", true, true, false, 10, 20},
        Answer{"xterm -ti vt340", "\x1b[6;17;9t\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;16;22;28c", true, false, true,
               9, 17, 1000, 1000},
        Answer{"a terminal that cannot read the sixel geometry", "\x1b[?2;3;0S\x1b[?62;4c", true, false, true, 0, 0},
        Answer{"a terminal with both", "\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22c", true, true, true, 0, 0},
        Answer{"kitty's answer that it cannot", "\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?62;22c", true, false, false, 0, 0},
        Answer{"plain VT100 answer", "\x1b[?1;2c", true, false, false, 0, 0},
        Answer{"no answer to the attributes yet", "\x1b_Gi=31;OK\x1b\\", false, true, false, 0, 0}));

}  // namespace
}  // namespace klv5
