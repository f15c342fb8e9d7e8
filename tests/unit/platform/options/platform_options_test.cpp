// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/options/platform_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace klv5 {
namespace {

// Feeds single command-line arguments to ParsePlatformOption and checks the three things it hands
// back: the result, the field set in PlatformOptions and the error text. The first two tests are
// tables, one of accepted arguments and one of refused ones, and each row starts from fresh
// options and an empty error so that no row can lean on an earlier one. The last test checks the
// layout of the help text, so a new option needs a row in the tables and a name in the help list.
TEST(PlatformOptions, EachOptionSetsWhatItNames) {
  struct Case {
    const char* arg;
    // Reads back the field the argument should have changed. For --keys=Down*2,Enter the repeat is
    // already expanded: two Downs and then Enter make three keys, so index 2 holds Enter with
    // ASCII 13.
    std::function<bool(const PlatformOptions&)> set;
  };
  const Case cases[] = {
      {"--display=terminal", [](const PlatformOptions& o) { return o.display == Display::Terminal; }},
      {"--script=s.txt", [](const PlatformOptions& o) { return o.scriptPath == "s.txt"; }},
      {"--dump-dir=d", [](const PlatformOptions& o) { return o.dumpDir == "d"; }},
      {"--mouse=3", [](const PlatformOptions& o) { return o.machine.mouse == MouseKind::ThreeButtons; }},
      {"--cpu=286", [](const PlatformOptions& o) { return o.machine.cpu == CpuModel::i286; }},
      {"--scale=4", [](const PlatformOptions& o) { return o.scale == 4; }},
      {"--fullscreen", [](const PlatformOptions& o) { return o.fullscreen; }},
      {"--colors=256", [](const PlatformOptions& o) { return o.colors == TerminalColors::Palette256; }},
      {"--graphics=sixel", [](const PlatformOptions& o) { return o.graphics == TerminalGraphics::Sixel; }},
      {"--audio-out=a.wav", [](const PlatformOptions& o) { return o.audioOut == "a.wav"; }},
      {"--audio=none", [](const PlatformOptions& o) { return o.audio == HostAudio::None; }},
      {"--keys=Down*2,Enter", [](const PlatformOptions& o) { return o.keys.size() == 3 && o.keys[2].ascii == 13; }},
      {"--record=v.mkv", [](const PlatformOptions& o) { return o.record == "v.mkv"; }},
      {"--record-height=720", [](const PlatformOptions& o) { return o.recordHeight == 720; }},
      {"--fast-start", [](const PlatformOptions& o) { return o.fastStart; }},
  };
  for (const Case& c : cases) {
    PlatformOptions o;
    std::string error;
    EXPECT_EQ(ParsePlatformOption(c.arg, o, &error), OptionResult::Taken) << c.arg << ": " << error;
    EXPECT_TRUE(c.set(o)) << c.arg;
  }
}

// Malformed means the option was recognised but its value was not accepted, and the error text is
// compared whole, so rewording a message means changing its row. NotMine leaves the error empty.
// The value 201 lies within 200 to 4320 and is refused for being odd.
TEST(PlatformOptions, FaultsSayWhatTheOptionTakes) {
  struct Case {
    const char* arg;
    OptionResult result;
    const char* error;
  };
  const Case cases[] = {
      {"--display", OptionResult::Malformed, "--display needs a value: --display=..."},
      {"--record-height", OptionResult::Malformed, "--record-height needs a value: --record-height=..."},
      {"--audio", OptionResult::Malformed, "--audio needs a value: --audio=..."},
      {"--display=tv", OptionResult::Malformed, "--display takes window, terminal or headless, not 'tv'"},
      {"--script=", OptionResult::Malformed, "--script needs a file name"},
      {"--audio-out=", OptionResult::Malformed, "--audio-out needs a file name"},
      {"--scale=9", OptionResult::Malformed, "--scale takes a whole number from 1 to 8, not '9'"},
      {"--keys=", OptionResult::Malformed, "--keys takes 1 to 15 keys, as many as the keyboard buffer holds"},
      {"--keys=Up*x", OptionResult::Malformed, "--keys: 'Up*x' repeats a key by a number from 1 to 99"},
      {"--record-height=201", OptionResult::Malformed,
       "--record-height takes an even number from 200 to 4320, not '201'"},
      // A switch takes no value, and a name that only starts like an option is none.
      {"--fullscreen=yes", OptionResult::NotMine, ""},
      {"--fast-start=1", OptionResult::NotMine, ""},
      {"--displays=window", OptionResult::NotMine, ""},
      {"--audio-output=x", OptionResult::NotMine, ""},
      {"/novga", OptionResult::NotMine, ""},
  };
  for (const Case& c : cases) {
    PlatformOptions o;
    std::string error;
    EXPECT_EQ(ParsePlatformOption(c.arg, o, &error), c.result) << c.arg;
    EXPECT_EQ(error, c.error) << c.arg;
  }
}

TEST(PlatformOptions, TheHelpHasEveryOptionOnceAtItsColumn) {
  const std::string help(PlatformOptionsHelp());
  for (const char* name :
       {"--display=", "--script=", "--dump-dir=", "--mouse=", "--cpu=", "--scale=", "--fullscreen ", "--colors=",
        "--graphics=", "--audio-out=", "--audio=", "--keys=", "--record=", "--record-height=", "--fast-start "}) {
    // The leading newline and two spaces tie the match to the start of a help line, and the = or
    // space ending each name keeps --audio= from matching --audio-out=. A newline is put before
    // the help too, so that an option on its very first line can match.
    const std::string line = "\n  " + std::string(name);
    const std::size_t at = ("\n" + help).find(line);
    EXPECT_NE(at, std::string::npos) << name;
    // If the first search found nothing, at + 1 wraps round to 0 and this search also finds
    // nothing, so a missing option fails only the check above.
    EXPECT_EQ(("\n" + help).find(line, at + 1), std::string::npos) << name;
  }
  // The description starts at offset 23 here: 2 spaces, 13 characters of option and 8 of padding.
  // The longer --colors form below runs past that column and keeps two spaces before its text.
  EXPECT_NE(help.find("  --script=FILE        headless: the input script"), std::string::npos) << help;
  EXPECT_NE(help.find("  --colors=truecolor|256  terminal:"), std::string::npos) << help;
  EXPECT_NE(help.find("\n                       first waits for input\n"), std::string::npos) << help;
  EXPECT_EQ(help.back(), '\n');
}

}  // namespace
}  // namespace klv5
