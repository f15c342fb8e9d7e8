// SPDX-License-Identifier: GPL-2.0-or-later
// The intro drawn as pixels on pseudo-terminals of the tests' own: the way of drawing that
// the terminal's answers choose, and every end, stop and resize deleting the picture placed
// and giving the terminal back.
#include <gtest/gtest.h>
#include <signal.h>

#include <zlib.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/render/png_writer.h"
#include "tests/end_to_end/terminal/fake_terminal.h"
#include "tests/support/base64.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"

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

// ctest's listing names a case by the terminal it plays, not by the bytes of its answer.
void PrintTo(const Choice& c, std::ostream* out) { *out << c.terminal; }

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

INSTANTIATE_TEST_SUITE_P(Answers, TheTerminalsAnswerChooses,
                         ::testing::Values(Choice{"Kitty", "kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", kKittyImage},
                                           Choice{"Vt340", "a VT340", "\x1b[?63;1;2;4;6;9;15;22c", kSixelImage},
                                           Choice{"Both", "a terminal with both", "\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22c",
                                                  kKittyImage}),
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

// --- The Ansi/2 style's screens --------------------------------------------------------

using test::Base64Decode;

// The last whole image of kitty's protocol in `output` from `from` on, as the terminal would
// show it.
std::optional<FrameImage> LastKittyImage(const std::string& output, std::size_t from) {
  const std::size_t start = output.rfind(kKittyImage);
  if (start == std::string::npos || start < from) return std::nullopt;
  const std::size_t s = output.find(",s=", start), v = output.find(",v=", start);
  if (s == std::string::npos || v == std::string::npos) return std::nullopt;
  FrameImage image;
  image.width = std::atoi(output.c_str() + s + 3);
  image.height = std::atoi(output.c_str() + v + 3);
  std::string payload;
  for (std::size_t at = start;;) {
    const std::size_t end = output.find("\x1b\\", at);
    if (end == std::string::npos) return std::nullopt;  // still coming
    const std::size_t semi = output.find(';', at);
    payload += output.substr(semi + 1, end - semi - 1);
    const bool more = output.compare(semi - 3, 3, "m=1") == 0;
    at = end + 2;
    if (!more) break;
    if (output.compare(at, 3, "\x1b_G") != 0) return std::nullopt;
  }
  const std::string packed = Base64Decode(payload);
  std::vector<unsigned char> rgb(std::size_t(image.width) * std::size_t(image.height) * 3);
  uLongf size = uLongf(rgb.size());
  if (uncompress(rgb.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())) != Z_OK ||
      size != rgb.size()) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    image.pixels.push_back(std::uint32_t(rgb[i]) << 16 | std::uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
  }
  return image;
}

// The pixels of `shown` that are not `frame` at a whole scale, its rows repeated to 4:3.
long Differences(const FrameImage& shown, const FrameImage& frame) {
  const int scale = shown.width / frame.width;
  if (scale < 1 || shown.width != frame.width * scale || shown.height != frame.width * 3 / 4 * scale) return -1;
  long bad = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) bad += shown.At(x, y) != frame.At(x / scale, y * frame.height / shown.height);
  }
  return bad;
}

// The pager in the Ansi/2 style is the renderer's picture of it (its own 8-dot font), while
// the menu and the pager in the standard style stay text; the menu after it deletes it.
TEST_F(IntroInPixels, TheAnsi2StylesScreensArePixelsAndTheStandardStyleStaysText) {
  FrameImage expected;
  {
    std::ofstream(dir_ / "script.txt")
        << "until MAIN MENU\nkey Enter\nwait 2\nkey a\nwait 2\nsnap ansi2\nkey Esc\nwait 1\nkey Esc\n";
    const test::ProcessResult r = test::RunProcess(KLV5_READER,
                                                   {"--display=headless", "--script=" + (dir_ / "script.txt").string(),
                                                    "--dump-dir=" + (dir_ / "dump").string(), "/novga"},
                                                   dir_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string error;
    ASSERT_TRUE(ReadPng((dir_ / "dump" / "ansi2.png").string(), expected, &error)) << error;
    ASSERT_EQ(expected.width, 640);
  }
  FakeTerminal terminal(KLV5_READER, {"--display=terminal", "--graphics=kitty", "/novga"}, dir_.path(), Answering(""));
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.WaitForOutput("Framed article", kPatience));
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForOutput("framed line 1", kPatience));
  const std::size_t standard = terminal.OutputSize();
  EXPECT_EQ(terminal.Output().find(kKittyImage), std::string::npos) << "a standard text screen as a picture";
  terminal.Type("a");
  long differences = -1;
  const auto until = test::Clock::now() + kPatience;
  while (differences != 0 && test::Clock::now() < until) {
    if (const auto shown = LastKittyImage(terminal.Output(), standard)) differences = Differences(*shown, expected);
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(differences, 0);
  const std::size_t ansi2 = terminal.OutputSize();
  // Esc: back to the menu, in text.
  terminal.Type("\x1b");
  ASSERT_TRUE(terminal.WaitForOutput("Framed article", kPatience, ansi2));
  EXPECT_NE(terminal.Output().find(kKittyDelete, ansi2), std::string::npos);
  EXPECT_EQ(terminal.Output().find(kKittyImage, ansi2), std::string::npos);
  terminal.Type("\x1b");
  EXPECT_EQ(terminal.WaitEnd(kPatience), 0);
}

}  // namespace
}  // namespace klv5
