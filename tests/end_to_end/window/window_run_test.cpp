// SPDX-License-Identifier: GPL-2.0-or-later
// Whole runs in a real window on a private X server: what the window shows is compared with
// the frame renderer's own picture of the same state (from a headless run with the same
// input), keys and the pointer go in through X as a user's would, the window is closed as a
// window manager closes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "app/command_line.h"
#include "platform/backends/desktop/display_geometry.h"
#include "platform/render/png_writer.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/frame_time.h"
#include "tests/support/process.h"
#include "tests/support/waiting.h"
#include "tests/support/x_session.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using test::kPatience;
using test::TempDir;
using test::XChild;
using test::XSession;

// A desktop on which the start size, twice the 4:3 size of a 720-wide frame, fits.
constexpr int kDesktopWidth = 1920;
constexpr int kDesktopHeight = 1200;
// Eight frames: the text cursor's half period, so two snapshots this far apart show it on
// and off.
constexpr double kCursorHalfPeriod = 8 * klv5::test::kFrameSeconds;

FrameImage LoadPng(const fs::path& path) {
  FrameImage image;
  std::string error;
  EXPECT_TRUE(ReadPng(path.string(), image, &error)) << error;
  return image;
}

// The reader's screens as the frame renderer draws them, from headless runs with the same
// input as the window runs.
struct ReaderFrames {
  FrameImage menu, down, pager, ansi2, menuAgain, closing;  // /novga: the menus and a pager
  FrameImage cpuError;                                      // --cpu=286: the loading screen's end
  FrameImage intro;                      // the intro's picture after its last bounce, held for 99 retraces
  std::vector<FrameImage> introMoments;  // the intro's different frames about that time
};

void WriteFixture(const fs::path& dir) {
  std::string error;
  ASSERT_TRUE(test::WriteIssue(dir.string(), test::FixtureContent(), &error)) << error;
}

// Runs `program` headless on `dir` with `script`; the snapshots land in dir/dump.
void RunHeadless(const std::string& program, const fs::path& dir, const std::string& script,
                 std::vector<std::string> args = {}) {
  std::ofstream(dir / "script.txt") << script;
  args.push_back("--display=headless");
  args.push_back("--script=" + (dir / "script.txt").string());
  args.push_back("--dump-dir=" + (dir / "dump").string());
  const test::ProcessResult r = test::RunProcess(program, args, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

std::optional<std::string> OutsideNotBlack(const FrameImage& seen, const PixelRect& r) {
  for (int y = 0; y < seen.height; ++y) {
    for (int x = 0; x < seen.width; ++x) {
      const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
      if (!inside && seen.At(x, y) != 0) return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
  }
  return std::nullopt;
}

// True when the capture `seen` shows one of `frames`: each at its 4:3 place, black around
// it. Says what differs in *why.
bool ShowsIn(const FrameImage& seen, const std::vector<FrameImage>& frames, std::string* why) {
  for (const FrameImage& frame : frames) {
    const FramePlacement p = PlaceFrame({frame.width, frame.height}, {seen.width, seen.height});
    const PixelRect r = p.destination;
    // Each frame pixel keeps its own colour at the centre of its place on an axis where the
    // whole-number step enlarges it twice or more (or where the picture is the frame's own
    // size). Elsewhere the smooth step blends it there with a neighbour: the pixel sampled
    // lies up to half a window pixel from the centre, which is 0.5 / f of a pixel of the
    // enlarged frame when the smooth step enlarges f times.
    auto ownWeight = [](int prescale, int frameSize, int shownSize) {
      if (prescale >= 2 || shownSize == frameSize) return 1.0;
      return 1.0 - 0.5 * double(frameSize * prescale) / double(shownSize);
    };
    const double weight =
        ownWeight(p.prescale.width, frame.width, r.width) * ownWeight(p.prescale.height, frame.height, r.height);
    const test::ShownRect shown{r.x, r.y, r.width, r.height};
    const long bad = weight == 1.0 ? test::CountMismatches(seen, shown, frame, why)
                                   : test::CountBlendMismatches(seen, shown, frame, weight, why);
    if (bad != 0) {
      *why = std::to_string(bad) + " pixels differ; " + *why;
      continue;
    }
    if (const auto at = OutsideNotBlack(seen, r)) {
      *why = "the border is not black at " + *at;
      return false;
    }
    return true;
  }
  return false;
}

bool WindowShows(XSession& x, unsigned long window, const std::vector<FrameImage>& frames, std::string* why) {
  FrameImage seen;
  if (!x.Capture(window, seen, why)) return false;
  return ShowsIn(seen, frames, why);
}

// Waits until the window shows one of `frames`.
::testing::AssertionResult ComesToShowOn(XSession& x, unsigned long window, const std::vector<FrameImage>& frames,
                                         milliseconds timeout = kPatience) {
  std::string why;
  if (test::WaitFor([&] { return WindowShows(x, window, frames, &why); }, timeout, milliseconds(30))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << why;
}

class WindowRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    x_ = new XSession(kDesktopWidth, kDesktopHeight);
    frames_ = new ReaderFrames;
    TempDir dir("window-expected");
    WriteFixture(dir.path());
    RunHeadless(KLV5_READER, dir.path(),
                "wait 5\nsnap menu\nkey Down\nwait 1\nsnap down\nkey Up\nwait 1\nkey Enter\nwait 2\nsnap pager\n"
                "key a\nwait 2\nsnap ansi2\nkey Esc\nwait 2\nsnap again\nkey Esc\n",
                {"/novga"});
    frames_->menu = LoadPng(dir / "dump" / "menu.png");
    frames_->down = LoadPng(dir / "dump" / "down.png");
    frames_->pager = LoadPng(dir / "dump" / "pager.png");
    frames_->ansi2 = LoadPng(dir / "dump" / "ansi2.png");
    frames_->menuAgain = LoadPng(dir / "dump" / "again.png");
    frames_->closing = LoadPng(dir / "dump" / "exit.png");
    RunHeadless(KLV5_READER, dir.path(), "wait 10\n", {"--cpu=286"});
    frames_->cpuError = LoadPng(dir / "dump" / "exit.png");
    // The intro starts at retrace 230; after the last bounce the whole picture stands still
    // from retrace 717 to the colour test at 816, then fades: snap every other retrace from
    // the last bounce to well into the fade. A reader on a busy machine keeps the time and
    // may show only some of them, each for a moment; any one shown exactly will do.
    std::string script = "wait " + std::to_string(690 * klv5::test::kFrameSeconds) + "\n";
    for (int retrace = 690; retrace <= 900; retrace += 2)
      script +=
          "snap intro" + std::to_string(retrace) + "\nwait " + std::to_string(2 * klv5::test::kFrameSeconds) + "\n";
    RunHeadless(KLV5_READER, dir.path(), script + "wait 6\nkey Esc\n");
    frames_->intro = LoadPng(dir / "dump" / "intro760.png");
    for (int retrace = 690; retrace <= 900; retrace += 2) {
      FrameImage frame = LoadPng(dir / "dump" / ("intro" + std::to_string(retrace) + ".png"));
      // A frame of one colour (the fade's end) shows at other times too: it proves nothing.
      const bool plain = std::all_of(frame.pixels.begin(), frame.pixels.end(),
                                     [&](std::uint32_t p) { return p == frame.pixels.front(); });
      const bool seen = std::any_of(frames_->introMoments.begin(), frames_->introMoments.end(),
                                    [&](const FrameImage& f) { return f.pixels == frame.pixels; });
      if (!plain && !seen) frames_->introMoments.push_back(std::move(frame));
    }
  }
  static void TearDownTestSuite() {
    delete x_;
    delete frames_;
    x_ = nullptr;
    frames_ = nullptr;
  }

  void SetUp() override {
    if (x_->missing()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(x_->ok()) << x_->why();
    ASSERT_EQ(frames_->menu.width, 720);
    ASSERT_EQ(frames_->ansi2.width, 640);  // the Ansi/2 style's 8-dot cells
  }

  // True when the window shows one of `frames`: each at its 4:3 place, black around it.
  // Says what differs in *why.
  static bool Shows(unsigned long window, const std::vector<FrameImage>& frames, std::string* why) {
    return WindowShows(*x_, window, frames, why);
  }

  // True when the window shows the intro's mode 13h picture: black around its 4:3 place, and
  // mostly lit inside it (the loading screen before it stays dark).
  static bool ShowsGraphics(unsigned long window) {
    FrameImage seen;
    if (!x_->Capture(window, seen)) return false;
    const PixelRect r = FitFrame(320, {seen.width, seen.height});
    if (OutsideNotBlack(seen, r)) return false;
    long lit = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
      for (int x = r.x; x < r.x + r.width; ++x) lit += seen.At(x, y) != 0;
    }
    return lit * 2 > long(r.width) * r.height;
  }

  // Waits until the window shows one of `frames`.
  static ::testing::AssertionResult ComesToShow(unsigned long window, const std::vector<FrameImage>& frames,
                                                milliseconds timeout = kPatience) {
    return ComesToShowOn(*x_, window, frames, timeout);
  }

  static bool Key(const std::string& key) { return x_->Xdotool({"key", key}); }

  // Once its program has ended, a window that keeps its last screen still answers: made
  // `height` high, it draws `frame` again at the size that fits. Proves that the run has gone
  // past its end and waits there, where an end that did not wait would have closed it.
  static ::testing::AssertionResult RedrawsWhenResized(unsigned long window, const FrameImage& frame, int height) {
    int width = 0, now = 0;
    if (!x_->Xdotool({"windowsize", std::to_string(window), "1500", std::to_string(height)}))
      return ::testing::AssertionFailure() << "xdotool windowsize failed";
    if (!test::WaitFor([&] { return x_->WindowSize(window, &width, &now) && now == height; }, kPatience))
      return ::testing::AssertionFailure() << "the window did not become " << height << " high";
    return ComesToShow(window, {frame});
  }

  static XSession* x_;
  static ReaderFrames* frames_;
};

XSession* WindowRun::x_ = nullptr;
ReaderFrames* WindowRun::frames_ = nullptr;

// The loading screen's status lines as the frame renderer draws them, and an error message
// (an 80286 has no place here): the program ends, its message reaches the host's stdout, and
// the window keeps the screen until a key.
TEST_F(WindowRun, LoadingScreenAndItsErrorMessageStayUntilAKey) {
  TempDir dir("window-cpu");
  WriteFixture(dir.path());
  XChild reader = x_->Start(KLV5_READER, {"--display=window", "--cpu=286"}, dir.path());
  const unsigned long window = x_->FindWindow(reader.pid(), kPatience);
  ASSERT_NE(window, 0u) << reader.Err();
  ASSERT_TRUE(ComesToShow(window, {frames_->cpuError}));
  EXPECT_TRUE(test::WaitFor([&] { return reader.Out() == "KLV_ERROR : 80386 Compatible CPU Not Found!\n"; }, kPatience))
      << reader.Out();
  EXPECT_TRUE(RedrawsWhenResized(window, frames_->cpuError, 1000));
  EXPECT_TRUE(reader.Running());
  ASSERT_TRUE(Key("x"));
  EXPECT_EQ(reader.WaitExit(kPatience), 0);
  EXPECT_EQ(reader.Err(), "");
}

// In a folder without an issue, the PC's message stays on the screen and the title says what
// to do and the key that closes the window, for a desktop user who sees no standard error.
TEST_F(WindowRun, WithoutAnIssueTheTitleSaysWhatToDoAndTheKeyToPress) {
  TempDir dir("window-noissue");
  XChild reader = x_->Start(KLV5_READER, {"--display=window"}, dir.path());
  const unsigned long window = x_->FindWindow(reader.pid(), seconds(10));
  ASSERT_NE(window, 0u) << reader.Err();
  std::string title;
  EXPECT_TRUE(test::WaitFor(
      [&] {
        title = x_->WindowTitle(window);
        return title.find("press a key to close") != std::string::npos;
      },
      seconds(20)))
      << title;
  EXPECT_EQ(title.rfind("klv5 - no issue here", 0), 0u) << title;
  EXPECT_NE(reader.Out().find("KLV_ERROR : Datafile missing!"), std::string::npos) << reader.Out();
  EXPECT_TRUE(reader.Running());
  ASSERT_TRUE(Key("x"));
  EXPECT_EQ(reader.WaitExit(seconds(5)), 1);
}

// The menus and a pager in the Ansi/2 style: the window starts at twice the 4:3 size and
// shows each screen exactly as the frame renderer draws it, a 640-wide one at the size that
// fits when the window is made lower, and it keeps the closing page after the program's end
// until a key.
TEST_F(WindowRun, MenusAPagerInAnsi2StyleAndTheClosingPage) {
  TempDir dir("window-run");
  WriteFixture(dir.path());
  XChild reader = x_->Start(KLV5_READER, {"--display=window", "/novga"}, dir.path());
  const unsigned long window = x_->FindWindow(reader.pid(), kPatience);
  ASSERT_NE(window, 0u) << reader.Err();
  int width = 0, height = 0;
  ASSERT_TRUE(x_->WindowSize(window, &width, &height));
  EXPECT_EQ(width, 1440);
  EXPECT_EQ(height, 1080);

  ASSERT_TRUE(ComesToShow(window, {frames_->menu}));
  // The content file is the run's own, outside the issue.
  EXPECT_EQ(test::ContentFilesOf(reader.pid()).size(), 1u);
  EXPECT_FALSE(fs::exists(dir / "klv5.tmp"));
  ASSERT_TRUE(Key("Down"));
  ASSERT_TRUE(ComesToShow(window, {frames_->down}, kPatience));
  ASSERT_TRUE(Key("Up"));
  ASSERT_TRUE(ComesToShow(window, {frames_->menu}, kPatience));
  ASSERT_TRUE(Key("Return"));
  ASSERT_TRUE(ComesToShow(window, {frames_->pager}, kPatience));
  ASSERT_TRUE(Key("a"));
  ASSERT_TRUE(ComesToShow(window, {frames_->ansi2}, kPatience));
  // Made lower, the window shows the frame at the largest 4:3 size that fits, centred on black.
  ASSERT_TRUE(x_->Xdotool({"windowsize", std::to_string(window), "1500", "1000"}));
  ASSERT_TRUE(test::WaitFor([&] { return x_->WindowSize(window, &width, &height) && height == 1000; }, kPatience));
  EXPECT_TRUE(ComesToShow(window, {frames_->ansi2}, kPatience));
  ASSERT_TRUE(Key("Escape"));
  ASSERT_TRUE(ComesToShow(window, {frames_->menuAgain}, kPatience));
  ASSERT_TRUE(Key("Escape"));
  ASSERT_TRUE(ComesToShow(window, {frames_->closing}, kPatience));
  // The program has ended (its content file is gone) but the window stays with its page.
  EXPECT_TRUE(test::WaitFor([&] { return test::ContentFilesOf(reader.pid()).empty(); }, kPatience));
  EXPECT_FALSE(fs::exists(dir / "klv5.tmp"));
  EXPECT_TRUE(RedrawsWhenResized(window, frames_->closing, 900));
  EXPECT_TRUE(reader.Running());
  EXPECT_TRUE(x_->HasWindow(reader.pid()));
  ASSERT_TRUE(Key("space"));
  EXPECT_EQ(reader.WaitExit(kPatience), 0);
  EXPECT_EQ(reader.Out(), "");
  EXPECT_EQ(reader.Err(), "");
}

// The close button ends the run in order wherever the program waits: in the intro (waits for
// retraces), resting in the menu and in the framed pager (poll loops). The exit code is 0,
// the content file goes, and no key is needed after it.
TEST_F(WindowRun, CloseButtonEndsTheRunInOrder) {
  enum class Where { Intro, Menu, Pager };
  for (const Where where : {Where::Intro, Where::Menu, Where::Pager}) {
    SCOPED_TRACE(where == Where::Intro ? "in the intro" : where == Where::Menu ? "in the menu" : "in the pager");
    TempDir dir("window-close");
    WriteFixture(dir.path());
    // --scale sets the start size (the intro run only: the comparisons want twice or more).
    std::vector<std::string> args{"--display=window"};
    if (where == Where::Intro) args.push_back("--scale=1");
    if (where != Where::Intro) args.push_back("/novga");
    XChild reader = x_->Start(KLV5_READER, args, dir.path());
    const unsigned long window = x_->FindWindow(reader.pid(), kPatience);
    ASSERT_NE(window, 0u) << reader.Err();
    int width = 0, height = 0;
    ASSERT_TRUE(x_->WindowSize(window, &width, &height));
    EXPECT_EQ(width, where == Where::Intro ? 720 : 1440);
    EXPECT_EQ(height, where == Where::Intro ? 540 : 1080);
    if (where == Where::Intro) {
      ASSERT_TRUE(test::WaitFor([&] { return ShowsGraphics(window); }, kPatience, milliseconds(30)));
    } else {
      ASSERT_TRUE(ComesToShow(window, {frames_->menu}));
      if (where == Where::Pager) {
        ASSERT_TRUE(Key("Return"));
        ASSERT_TRUE(ComesToShow(window, {frames_->pager}, kPatience));
      }
    }
    ASSERT_EQ(test::ContentFilesOf(reader.pid()).size(), 1u);
    x_->Close(window);
    EXPECT_EQ(reader.WaitExit(kPatience), 0) << reader.Err();
    EXPECT_TRUE(test::ContentFilesOf(reader.pid()).empty());
    EXPECT_FALSE(fs::exists(dir / "klv5.tmp"));
    EXPECT_TRUE(fs::exists(dir / "klv5.dat"));
    EXPECT_EQ(reader.Err(), "");
  }
}

// The intro in the window at known frames: what it shows about the time of the picture's
// last bounce, which then stands still for 1.4 s and fades, is the headless run's picture of
// one of those moments, to the pixel.
TEST_F(WindowRun, TheIntroShowsItsPictureAsTheRendererDrawsIt) {
  ASSERT_EQ(frames_->intro.width, 320);
  ASSERT_NE(frames_->intro.At(160, 199), frames_->intro.At(160, 0));  // not a blank frame
  TempDir dir("window-intro");
  WriteFixture(dir.path());
  // At the start size of scale 1 (720 x 540, the picture twice its size or more, compared
  // exactly). The intro counts the retraces it waits for, so it slows down where drawing a
  // frame takes longer than a retrace: on two busy cores, drawing into an X server without a
  // GPU at the desktop's default 1440 x 1080 took it past a minute.
  XChild reader = x_->Start(KLV5_READER, {"--display=window", "--scale=1"}, dir.path());
  const unsigned long window = x_->FindWindow(reader.pid(), kPatience);
  ASSERT_NE(window, 0u) << reader.Err();
  ASSERT_GT(frames_->introMoments.size(), 10u);
  // Each stage has a ceiling of its own: first the picture drops in, lighting most of its
  // place (looked at less often, to leave the cores to the reader); then one of the moments
  // about its last bounce shows.
  ASSERT_TRUE(test::WaitFor([&] { return ShowsGraphics(window); }, kPatience, milliseconds(100))) << reader.Err();
  EXPECT_TRUE(ComesToShow(window, frames_->introMoments, kPatience));
  x_->Close(window);
  EXPECT_EQ(reader.WaitExit(kPatience), 0) << reader.Err();
}

// Keys, typed text in another layout's characters, the pointer and a screenshot, through the
// platform's demo program, which shows every key and the mouse state. Each step must bring
// the window to show what the headless run shows after the same input.
TEST_F(WindowRun, KeysTextPointerAndScreenshot) {
  TempDir expected("window-expected"), dir("window-demo");
  // Snapshots in pairs, eight frames apart, so that either phase of the blinking cursor
  // counts. The pointer goes to the bottom, to the top (the driver stops at 0) and three
  // text rows down.
  const std::string pair = "wait 0.05\nsnap %a\nwait " + std::to_string(kCursorHalfPeriod) + "\nsnap %b\n";
  auto snaps = [&](const std::string& name) {
    std::string s = pair;
    s.replace(s.find("%a"), 2, name + "a");
    s.replace(s.find("%b"), 2, name + "b");
    return s;
  };
  RunHeadless(KLV5_PLATFORM_DEMO, expected.path(),
              "wait 1\n" + snaps("start") + "text \xC3\xA4\n" + snaps("umlaut") + "key Down\n" + snaps("down") +
                  "key F10\n" + snaps("f10") + "mouse y -200\nmouse y +24\nmouse left down\n" + snaps("pointer") +
                  "mouse left up\n" + snaps("released") + "key Esc\n");
  auto pairOf = [&](const std::string& name) {
    return std::vector<FrameImage>{LoadPng(expected / "dump" / (name + "a.png")),
                                   LoadPng(expected / "dump" / (name + "b.png"))};
  };

  XChild demo = x_->Start(KLV5_PLATFORM_DEMO, {"--display=window"}, dir.path());
  const unsigned long window = x_->FindWindow(demo.pid(), kPatience);
  ASSERT_NE(window, 0u) << demo.Err();
  const std::string id = std::to_string(window);
  ASSERT_TRUE(ComesToShow(window, pairOf("start")));

  // U+00E4, code page 437 84h, from a key of its own as on a German keyboard.
  ASSERT_TRUE(x_->BindKeysym("adiaeresis"));
  ASSERT_TRUE(x_->Xdotool({"key", "adiaeresis"}));
  EXPECT_TRUE(ComesToShow(window, pairOf("umlaut"), kPatience));
  ASSERT_TRUE(x_->Xdotool({"key", "Down"}));
  EXPECT_TRUE(ComesToShow(window, pairOf("down"), kPatience));
  ASSERT_TRUE(x_->Xdotool({"key", "F10"}));
  EXPECT_TRUE(ComesToShow(window, pairOf("f10"), kPatience));

  // The picture is 1080 pixels high for 200 units: 130 pixels are 24 units, three rows.
  ASSERT_TRUE(x_->Xdotool({"mousemove", "--window", id, "700", "1079"}));
  ASSERT_TRUE(x_->Xdotool({"mousemove", "--window", id, "700", "0"}));
  ASSERT_TRUE(x_->Xdotool({"mousemove", "--window", id, "700", "130"}));
  ASSERT_TRUE(x_->Xdotool({"mousedown", "1"}));
  EXPECT_TRUE(ComesToShow(window, pairOf("pointer"), kPatience));
  ASSERT_TRUE(x_->Xdotool({"mouseup", "1"}));
  const std::vector<FrameImage> released = pairOf("released");
  EXPECT_TRUE(ComesToShow(window, released, kPatience));

  // F12: the frame at its own 720x400, under the first free name; an existing file is kept.
  std::ofstream(dir / "klvshot1.png") << "not mine to replace";
  ASSERT_TRUE(x_->Xdotool({"key", "F12"}));
  FrameImage shot;
  ASSERT_TRUE(test::WaitFor(
      [&] {
        std::string error;
        return ReadPng((dir / "klvshot2.png").string(), shot, &error);
      },
      kPatience));
  EXPECT_EQ(test::ReadFile(dir / "klvshot1.png"), "not mine to replace");
  EXPECT_TRUE(shot.width == 720 && shot.height == 400 &&
              (shot.pixels == released[0].pixels || shot.pixels == released[1].pixels))
      << "the screenshot is not the demo's screen";

  // Esc ends the demo, which says goodbye; the window waits for a key before it goes.
  ASSERT_TRUE(x_->Xdotool({"key", "Escape"}));
  ASSERT_TRUE(test::WaitFor([&] { return demo.Out() == "bye\n"; }, kPatience)) << demo.Out();
  EXPECT_TRUE(demo.Running());
  ASSERT_TRUE(x_->Xdotool({"key", "space"}));
  EXPECT_EQ(demo.WaitExit(kPatience), 0) << demo.Err();
  EXPECT_NE(demo.Err().find("klvshot2.png"), std::string::npos) << demo.Err();
}

// Where the host has no sound device (SDL's driver is one that does not exist), a klv5.cfg
// naming the Sound Blaster still reaches the menu, and once the window has closed one line on
// stderr says that the music was not heard.
TEST_F(WindowRun, WithoutASoundDeviceTheRunEndsSayingTheMusicWasNotHeard) {
  TempDir dir("window-unheard");
  WriteFixture(dir.path());
  std::string error;
  ASSERT_TRUE(
      test::WriteFileBytes((dir / "klv5.cfg").string(), test::SoundConfigBytes(3, -1, -1, -1, -1, 44100, 0), &error));
  ::setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
  XChild reader = x_->Start(KLV5_READER, {"--display=window", "/novga"}, dir.path());
  ::unsetenv("SDL_AUDIODRIVER");
  const unsigned long window = x_->FindWindow(reader.pid(), kPatience);
  ASSERT_NE(window, 0u) << reader.Err();
  ASSERT_TRUE(ComesToShow(window, {frames_->menu}));
  ASSERT_TRUE(Key("Escape"));
  ASSERT_TRUE(ComesToShow(window, {frames_->closing}, kPatience));
  // The program has ended; the window keeps its page, and nothing is said yet.
  EXPECT_TRUE(test::WaitFor([&] { return test::ContentFilesOf(reader.pid()).empty(); }, kPatience));
  EXPECT_FALSE(fs::exists(dir / "klv5.tmp"));
  EXPECT_TRUE(RedrawsWhenResized(window, frames_->closing, 1000));
  EXPECT_TRUE(x_->HasWindow(reader.pid()));
  EXPECT_EQ(reader.Err(), "");
  ASSERT_TRUE(Key("space"));
  EXPECT_EQ(reader.WaitExit(kPatience), 0);
  const std::string err = reader.Err();
  const std::string prefix = "klv5: no audio output on this host (", suffix = "); the music was not heard\n";
  EXPECT_EQ(err.rfind(prefix, 0), 0u) << err;
  EXPECT_NE(err.find("nosuchdriver"), std::string::npos) << err;
  ASSERT_GE(err.size(), prefix.size() + suffix.size());
  EXPECT_EQ(err.substr(err.size() - suffix.size()), suffix) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(reader.Out(), "");
}

// Ctrl+Alt+F5 starts a recording to the first free klvrecN.mkv, the title says so, and the
// second Ctrl+Alt+F5 ends it: a lossless video with sound that ffprobe reads.
// On a host without a sound device, a recording started in the middle of the run has the
// music, as one from the start has: the music is mixed unheard all along.
TEST_F(WindowRun, ARecordingStartedWithoutASoundDeviceHasTheMusic) {
  TempDir dir("window-record-unheard");
  WriteFixture(dir.path());
  std::string error;
  ASSERT_TRUE(
      test::WriteFileBytes((dir / "klv5.cfg").string(), test::SoundConfigBytes(3, -1, -1, -1, -1, 44100, 0), &error));
  ::setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
  XChild reader = x_->Start(KLV5_READER, {"--display=window", "/novga"}, dir.path());
  ::unsetenv("SDL_AUDIODRIVER");
  const unsigned long window = x_->FindWindow(reader.pid(), seconds(10));
  ASSERT_NE(window, 0u) << reader.Err();
  ASSERT_TRUE(ComesToShow(window, {frames_->menu}));
  test::ProcessOptions display;
  display.environment = {"DISPLAY=" + x_->name()};
  ASSERT_EQ(test::RunProcess("/usr/bin/setxkbmap", {"-option", "srvrkeys:none"}, dir.path(), display).exitCode, 0);
  ASSERT_TRUE(Key("ctrl+alt+F5"));
  ASSERT_TRUE(test::WaitFor([&] { return fs::exists(dir / "klvrec0.mkv"); }, seconds(5))) << reader.Err();
  std::this_thread::sleep_for(milliseconds(1500));
  ASSERT_TRUE(Key("ctrl+alt+F5"));
  ASSERT_TRUE(test::WaitFor([&] { return reader.Err().find("recorded ") != std::string::npos; }, seconds(10)))
      << reader.Err();
  x_->Close(window);
  EXPECT_EQ(reader.WaitExit(seconds(10)), 0) << reader.Err();
  EXPECT_NE(reader.Err().find("klv5: no audio output on this host"), std::string::npos) << reader.Err();
  const fs::path pcm = dir / "sound.pcm";
  const test::ProcessResult decoded = test::RunProcess(
      "/usr/bin/ffmpeg",
      {"-v", "error", "-i", (dir / "klvrec0.mkv").string(), "-map", "0:a", "-f", "s16le", pcm.string()}, dir.path());
  ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
  const std::string samples = test::ReadFile(pcm);
  ASSERT_GT(samples.size(), 44100u);
  EXPECT_NE(samples.find_first_not_of('\0'), std::string::npos) << "the recording's sound track is silent";
}

TEST_F(WindowRun, CtrlAltF5StartsAndStopsARecording) {
  TempDir dir("window-record");
  WriteFixture(dir.path());
  std::string error;
  ASSERT_TRUE(
      test::WriteFileBytes((dir / "klv5.cfg").string(), test::SoundConfigBytes(3, -1, -1, -1, -1, 44100, 0), &error));
  // SDL's disk driver plays into a file, at the sound's pace: what it has written shows how
  // much sound has been played, and so taken by a recording, since a moment.
  const fs::path heard = dir / "heard.raw";
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", heard.c_str(), 1);
  XChild reader = x_->Start(KLV5_READER, {"--display=window", "/novga"}, dir.path());
  ::unsetenv("SDL_AUDIODRIVER");
  ::unsetenv("SDL_DISKAUDIOFILE");
  const unsigned long window = x_->FindWindow(reader.pid(), kPatience);
  ASSERT_NE(window, 0u) << reader.Err();
  ASSERT_TRUE(ComesToShow(window, {frames_->menu}));
  const auto heardBytes = [&] {
    std::error_code ec;
    const auto size = fs::file_size(heard, ec);
    return ec ? std::uintmax_t(0) : size;
  };
  // 1.5 s more of 44100 frames of 16-bit stereo a second.
  const auto playOnFor1500Ms = [&] {
    const std::uintmax_t from = heardBytes();
    return test::WaitFor([&] { return heardBytes() >= from + 44100 * 4 * 3 / 2; }, kPatience);
  };
  test::ProcessOptions display;
  display.environment = {"DISPLAY=" + x_->name()};
  const auto title = [&] {
    return test::RunProcess("/usr/bin/xdotool", {"getwindowname", std::to_string(window)}, dir.path(), display).out;
  };
  EXPECT_EQ(title(), "klv5\n");

  // The X server keeps Ctrl+Alt+F5 for a console switch unless told to hand it on, as a
  // desktop that switches no consoles does.
  const test::ProcessResult keymap =
      test::RunProcess("/usr/bin/setxkbmap", {"-option", "srvrkeys:none"}, dir.path(), display);
  ASSERT_EQ(keymap.exitCode, 0) << keymap.err;
  ASSERT_TRUE(Key("ctrl+alt+F5"));
  ASSERT_TRUE(test::WaitFor([&] { return title().find("recording") != std::string::npos; }, kPatience))
      << title() << reader.Err();
  EXPECT_NE(title().find("klvrec0.mkv"), std::string::npos) << title();
  EXPECT_TRUE(fs::exists(dir / "klvrec0.mkv"));
  ASSERT_TRUE(playOnFor1500Ms()) << heardBytes() << " bytes played";
  ASSERT_TRUE(Key("ctrl+alt+F5"));
  ASSERT_TRUE(test::WaitFor([&] { return reader.Err().find("recorded ") != std::string::npos; }, kPatience))
      << reader.Err();
  EXPECT_TRUE(test::WaitFor([&] { return title() == "klv5\n"; }, kPatience)) << title();
  EXPECT_NE(reader.Err().find("klvrec0.mkv"), std::string::npos) << reader.Err();

  const test::ProcessResult probe =
      test::RunProcess("/usr/bin/ffprobe",
                       {"-v", "error", "-show_entries", "stream=codec_name:format=duration", "-of",
                        "default=noprint_wrappers=1", (dir / "klvrec0.mkv").string()},
                       dir.path());
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_NE(probe.out.find("codec_name=ffv1"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("codec_name=flac"), std::string::npos) << probe.out;
  const std::size_t at = probe.out.find("duration=");
  ASSERT_NE(at, std::string::npos) << probe.out;
  const double duration = std::stod(probe.out.substr(at + 9));
  EXPECT_GT(duration, 1.0);
  EXPECT_LT(duration, 10.0);

  // The next recording takes the next free name, and the close button ends the run with the
  // file finished up to then.
  const auto before = fs::file_size(dir / "klvrec0.mkv");
  ASSERT_TRUE(Key("ctrl+alt+F5"));
  ASSERT_TRUE(test::WaitFor([&] { return title().find("klvrec1.mkv") != std::string::npos; }, kPatience))
      << title() << reader.Err();
  ASSERT_TRUE(playOnFor1500Ms()) << heardBytes() << " bytes played";
  x_->Close(window);
  EXPECT_EQ(reader.WaitExit(kPatience), 0) << reader.Err();
  EXPECT_EQ(fs::file_size(dir / "klvrec0.mkv"), before);
  const test::ProcessResult closed =
      test::RunProcess("/usr/bin/ffprobe",
                       {"-v", "error", "-count_frames", "-show_entries", "stream=codec_name,nb_read_frames", "-of",
                        "default=noprint_wrappers=1", (dir / "klvrec1.mkv").string()},
                       dir.path());
  ASSERT_EQ(closed.exitCode, 0) << closed.err;
  EXPECT_NE(closed.out.find("codec_name=ffv1"), std::string::npos) << closed.out;
  const std::size_t frames = closed.out.find("nb_read_frames=");
  ASSERT_NE(frames, std::string::npos) << closed.out;
  EXPECT_GT(std::stoi(closed.out.substr(frames + 15)), 35) << closed.out;  // 1.5 s at 70 a second, at least half
}

// A run that only prints the help shows no window at all.
TEST_F(WindowRun, HelpOpensNoWindow) {
  TempDir dir("window-help");
  test::MapWatch watch(*x_);
  ASSERT_TRUE(watch.ok());
  XChild reader = x_->Start(KLV5_READER, {"/?", "--display=window"}, dir.path());
  EXPECT_EQ(reader.WaitExit(kPatience), 0);
  EXPECT_EQ(reader.Out(), std::string(HelpText()) + "\n");
  EXPECT_FALSE(watch.AnyMapped()) << "a window was shown";
}

// A desktop of 1280 x 1024, on which twice the 4:3 size of a 720-wide frame (1440 x 1080)
// does not fit; the session's stand-in for a window manager does full screen.
class SmallDesktop : public ::testing::Test {
 protected:
  static constexpr int kWidth = 1280, kHeight = 1024;

  static void SetUpTestSuite() {
    x_ = new XSession(kWidth, kHeight);
    frames_ = new ReaderFrames;
    TempDir dir("window-expected-small");
    WriteFixture(dir.path());
    RunHeadless(KLV5_READER, dir.path(), "wait 5\nsnap menu\nkey Enter\nwait 2\nkey a\nwait 2\nsnap ansi2\nkey Esc*2\n",
                {"/novga"});
    frames_->menu = LoadPng(dir / "dump" / "menu.png");
    frames_->ansi2 = LoadPng(dir / "dump" / "ansi2.png");
  }
  static void TearDownTestSuite() {
    delete x_;
    delete frames_;
    x_ = nullptr;
    frames_ = nullptr;
  }
  void SetUp() override {
    if (x_->missing()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(x_->ok()) << x_->why();
    ASSERT_EQ(frames_->menu.width, 720);
    ASSERT_EQ(frames_->ansi2.width, 640);
  }
  static bool Key(const std::string& key) { return x_->Xdotool({"key", key}); }
  static bool SizeBecomes(unsigned long window, int width, int height) {
    int w = 0, h = 0;
    return test::WaitFor([&] { return x_->WindowSize(window, &w, &h) && w == width && h == height; }, kPatience);
  }

  static XSession* x_;
  static ReaderFrames* frames_;
};

XSession* SmallDesktop::x_ = nullptr;
ReaderFrames* SmallDesktop::frames_ = nullptr;

// Full screen fills the screen's height at 4:3 (1280 x 960, 32 black lines above and below):
// a 720-wide frame doubled down and then scaled smoothly, a 640-wide one doubled both ways;
// Alt+Enter gives the window its size back, and the picture fills that.
TEST_F(SmallDesktop, FullScreenFillsTheHeightAtFourToThree) {
  test::FullScreenManager manager(*x_);
  ASSERT_TRUE(manager.ok());
  TempDir dir("window-full");
  WriteFixture(dir.path());
  XChild reader = x_->Start(KLV5_READER, {"--display=window", "--fullscreen", "/novga"}, dir.path());
  const unsigned long window = x_->FindWindow(reader.pid(), kPatience);
  ASSERT_NE(window, 0u) << reader.Err();
  ASSERT_TRUE(SizeBecomes(window, kWidth, kHeight));
  EXPECT_EQ(FitFrame(720, {kWidth, kHeight}), (PixelRect{0, 32, 1280, 960}));

  ASSERT_TRUE(ComesToShowOn(*x_, window, {frames_->menu}));
  // The smooth step made colours between neighbouring pixels that the frame itself lacks.
  FrameImage seen;
  ASSERT_TRUE(x_->Capture(window, seen));
  std::vector<std::uint32_t> palette(frames_->menu.pixels.begin(), frames_->menu.pixels.end());
  std::sort(palette.begin(), palette.end());
  long blended = 0;
  for (int y = 32; y < 32 + 960; ++y) {
    for (int x = 0; x < kWidth; ++x) blended += !std::binary_search(palette.begin(), palette.end(), seen.At(x, y));
  }
  EXPECT_GT(blended, 1000);

  ASSERT_TRUE(Key("Return"));
  ASSERT_TRUE(Key("a"));
  EXPECT_TRUE(ComesToShowOn(*x_, window, {frames_->ansi2}, kPatience));

  ASSERT_TRUE(Key("alt+Return"));
  ASSERT_TRUE(SizeBecomes(window, 720, 540));
  EXPECT_TRUE(ComesToShowOn(*x_, window, {frames_->ansi2}, kPatience));
  x_->Close(window);
  EXPECT_EQ(reader.WaitExit(kPatience), 0);
  EXPECT_EQ(reader.Err(), "");
}

// --scale=2 would be 1440 x 1080: the window opens at once the 4:3 size, and says so once.
TEST_F(SmallDesktop, AScaleThatDoesNotFitIsReducedSayingSo) {
  TempDir dir("window-scale");
  WriteFixture(dir.path());
  XChild reader = x_->Start(KLV5_READER, {"--display=window", "--scale=2", "/novga"}, dir.path());
  const unsigned long window = x_->FindWindow(reader.pid(), kPatience);
  ASSERT_NE(window, 0u) << reader.Err();
  int width = 0, height = 0;
  ASSERT_TRUE(x_->WindowSize(window, &width, &height));
  EXPECT_EQ(width, 720);
  EXPECT_EQ(height, 540);
  ASSERT_TRUE(ComesToShowOn(*x_, window, {frames_->menu}));
  x_->Close(window);
  EXPECT_EQ(reader.WaitExit(kPatience), 0);
  EXPECT_EQ(reader.Err(), "klv5: --scale=2 does not fit the desktop (1280x1024); using 1\n");
}

}  // namespace
}  // namespace klv5
