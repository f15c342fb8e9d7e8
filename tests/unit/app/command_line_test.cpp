// SPDX-License-Identifier: GPL-2.0-or-later
// The program's own pass over its arguments.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "app/reader_state.h"
#include "tests/support/virtual_pc.h"

namespace klv5 {
namespace {

// Only the first three letters decide, and they must share one case: "nolxyz" sets NoLoad, while
// "NoLoad" fails at "NoL" and "no" is too short.
TEST(OwnOptions, ThreeLettersOfOneCaseSetTheSwitches) {
  InstalledState<ReaderState> state;
  std::uint8_t& NoLoad = state->NoLoad;
  std::uint8_t& NoVga = state->NoVga;
  struct Case {
    const char* text;  // the argument without its first character
    bool noLoad, noVga;
  };
  for (const Case& c : {Case{"noload", true, false}, Case{"NOLOAD", true, false}, Case{"nolxyz", true, false},
                        Case{"nol", true, false}, Case{"NoLoad", false, false}, Case{"no", false, false},
                        Case{"novga", false, true}, Case{"NOV", false, true}, Case{"nOv", false, false},
                        Case{"S2", false, false}, Case{"", false, false}, Case{"-display=headless", false, false}}) {
    // ParseOwnOption reports through the installed state, which all cases share, so a switch left
    // on by one would spoil the next.
    NoLoad = NoVga = 0;
    ParseOwnOption(c.text);
    EXPECT_EQ(NoLoad != 0, c.noLoad) << c.text;
    EXPECT_EQ(NoVga != 0, c.noVga) << c.text;
  }
}

TEST(OwnOptions, AQuestionMarkPrintsTheHelpAndEndsWithZero) {
  test::VirtualPc pc;
  std::FILE* out = std::tmpfile();
  pc.backend().SetHostStreams(out, out);
  try {
    // The help leaves by throwing ProgramExit, so coming back from the call is the failure. Text
    // after the question mark makes no difference.
    ParseOwnOption("?anything");
    FAIL() << "the help ends the program";
  } catch (const ProgramExit& e) { EXPECT_EQ(e.code, 0); }
  // The help left the file position at its end; reading starts from the front again.
  std::rewind(out);
  std::string printed(4096, '\0');
  // Cuts the buffer to the bytes read. Help of more than 4096 bytes would be cut short and fail
  // the comparison.
  printed.resize(std::fread(printed.data(), 1, printed.size(), out));
  std::fclose(out);
  EXPECT_EQ(printed, HelpText());
  EXPECT_EQ(printed.substr(0, 2), "\n\n");
  EXPECT_EQ(printed.back(), '-');  // no newline after the last rule
  EXPECT_NE(printed.find("\n" + std::string(78, '-') + "\n/noload "), std::string::npos);
}

}  // namespace
}  // namespace klv5
