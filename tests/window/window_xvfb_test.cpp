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
#include "platform/render/png_writer.h"
#include "platform/backends/window/window_geometry.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tests/window/x_session.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using test::TempDir;
using test::XChild;
using test::XSession;

// A desktop on which the start size, twice the 4:3 size of a 720-wide frame, fits.
constexpr int kDesktopWidth = 1920;
constexpr int kDesktopHeight = 1200;
// Eight frames: the text cursor's half period, so two snapshots this far apart show it on
// and off.
constexpr double kCursorHalfPeriod = 8 * 14268061e-9;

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
  FrameImage intro;  // the intro's picture after its last bounce, held for 99 retraces
};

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
    // from retrace 717 to the colour test at 816: snap it at retrace 760.
    RunHeadless(KLV5_READER, dir.path(), "wait " + std::to_string(760 * 0.014268061) + "\nsnap intro\nwait 6\nkey Esc\n");
    frames_->intro = LoadPng(dir / "dump" / "intro.png");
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

  static void WriteFixture(const fs::path& dir) {
    std::string error;
    ASSERT_TRUE(test::WriteIssue(dir.string(), test::FixtureContent(), &error)) << error;
  }

  // Runs `program` headless on `dir` with `script`; the snapshots land in dir/dump.
  static void RunHeadless(const std::string& program, const fs::path& dir, const std::string& script,
                          std::vector<std::string> args = {}) {
    std::ofstream(dir / "script.txt") << script;
    args.push_back("--display=headless");
    args.push_back("--script=" + (dir / "script.txt").string());
    args.push_back("--dump-dir=" + (dir / "dump").string());
    const test::ProcessResult r = test::RunProcess(program, args, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  // True when the window shows one of `frames`: each at its 4:3 place, black around it.
  // Says what differs in *why.
  static bool Shows(unsigned long window, const std::vector<FrameImage>& frames, std::string* why) {
    FrameImage seen;
    if (!x_->Capture(window, seen, why)) return false;
    for (const FrameImage& frame : frames) {
      const PixelRect r = FitFrame(frame.width, {seen.width, seen.height});
      const long bad = test::CountMismatches(seen, {r.x, r.y, r.width, r.height}, frame, why);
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

  static std::optional<std::string> OutsideNotBlack(const FrameImage& seen, const PixelRect& r) {
    for (int y = 0; y < seen.height; ++y) {
      for (int x = 0; x < seen.width; ++x) {
        const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
        if (!inside && seen.At(x, y) != 0) return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
      }
    }
    return std::nullopt;
  }

  // True when the window shows a mode 13h picture: black around its 4:3 place, and mostly
  // lit inside it (the intro's; the reader's text screens fill the window or stay dark).
  static bool ShowsGraphics(unsigned long window) {
    FrameImage seen;
    if (!x_->Capture(window, seen)) return false;
    const PixelRect r = FitFrame(320, {seen.width, seen.height});
    if (r.x == 0 || OutsideNotBlack(seen, r)) return false;
    long lit = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
      for (int x = r.x; x < r.x + r.width; ++x) lit += seen.At(x, y) != 0;
    }
    return lit * 2 > long(r.width) * r.height;
  }

  // Waits until the window shows one of `frames`.
  static ::testing::AssertionResult ComesToShow(unsigned long window, const std::vector<FrameImage>& frames,
                                                milliseconds timeout = seconds(15)) {
    std::string why;
    if (test::WaitFor([&] { return Shows(window, frames, &why); }, timeout, milliseconds(30))) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << why;
  }

  static bool Key(const std::string& key) { return x_->Xdotool({"key", key}); }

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
  const unsigned long window = x_->FindWindow(reader.pid(), seconds(10));
  ASSERT_NE(window, 0u) << reader.Err();
  ASSERT_TRUE(ComesToShow(window, {frames_->cpuError}));
  EXPECT_TRUE(test::WaitFor([&] { return reader.Out() == "KLV_ERROR : 80386 Compatible CPU Not Found!\n"; },
                            seconds(2)))
      << reader.Out();
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_TRUE(reader.Running());
  EXPECT_TRUE(ComesToShow(window, {frames_->cpuError}, seconds(2)));
  ASSERT_TRUE(Key("x"));
  EXPECT_EQ(reader.WaitExit(seconds(5)), 0);
  EXPECT_EQ(reader.Err(), "");
}

// The menus and a pager in the Ansi/2 style: the window starts at twice the 4:3 size and
// shows each screen exactly as the frame renderer draws it, a 640-wide one at the size that
// fits when the window is made lower, and it keeps the closing page after the program's end
// until a key.
TEST_F(WindowRun, MenusAPagerInAnsi2StyleAndTheClosingPage) {
  TempDir dir("window-run");
  WriteFixture(dir.path());
  XChild reader = x_->Start(KLV5_READER, {"--display=window", "/novga"}, dir.path());
  const unsigned long window = x_->FindWindow(reader.pid(), seconds(10));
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
  ASSERT_TRUE(ComesToShow(window, {frames_->down}, seconds(5)));
  ASSERT_TRUE(Key("Up"));
  ASSERT_TRUE(ComesToShow(window, {frames_->menu}, seconds(5)));
  ASSERT_TRUE(Key("Return"));
  ASSERT_TRUE(ComesToShow(window, {frames_->pager}, seconds(5)));
  ASSERT_TRUE(Key("a"));
  ASSERT_TRUE(ComesToShow(window, {frames_->ansi2}, seconds(5)));
  // Made lower than twice the 4:3 height, the window shows the frame once, centred on black.
  ASSERT_TRUE(x_->Xdotool({"windowsize", std::to_string(window), "1500", "1000"}));
  ASSERT_TRUE(test::WaitFor([&] { return x_->WindowSize(window, &width, &height) && height == 1000; }, seconds(5)));
  EXPECT_TRUE(ComesToShow(window, {frames_->ansi2}, seconds(5)));
  ASSERT_TRUE(Key("Escape"));
  ASSERT_TRUE(ComesToShow(window, {frames_->menuAgain}, seconds(5)));
  ASSERT_TRUE(Key("Escape"));
  ASSERT_TRUE(ComesToShow(window, {frames_->closing}, seconds(5)));
  // The program has ended (its content file is gone) but the window stays with its page.
  EXPECT_TRUE(test::WaitFor([&] { return test::ContentFilesOf(reader.pid()).empty(); }, seconds(2)));
  EXPECT_FALSE(fs::exists(dir / "klv5.tmp"));
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_TRUE(reader.Running());
  EXPECT_TRUE(x_->HasWindow(reader.pid()));
  ASSERT_TRUE(Key("space"));
  EXPECT_EQ(reader.WaitExit(seconds(5)), 0);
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
    const unsigned long window = x_->FindWindow(reader.pid(), seconds(10));
    ASSERT_NE(window, 0u) << reader.Err();
    int width = 0, height = 0;
    ASSERT_TRUE(x_->WindowSize(window, &width, &height));
    EXPECT_EQ(width, where == Where::Intro ? 720 : 1440);
    EXPECT_EQ(height, where == Where::Intro ? 540 : 1080);
    if (where == Where::Intro) {
      ASSERT_TRUE(test::WaitFor([&] { return ShowsGraphics(window); }, seconds(15), milliseconds(30)));
    } else {
      ASSERT_TRUE(ComesToShow(window, {frames_->menu}));
      if (where == Where::Pager) {
        ASSERT_TRUE(Key("Return"));
        ASSERT_TRUE(ComesToShow(window, {frames_->pager}, seconds(5)));
      }
    }
    ASSERT_EQ(test::ContentFilesOf(reader.pid()).size(), 1u);
    x_->Close(window);
    EXPECT_EQ(reader.WaitExit(seconds(5)), 0) << reader.Err();
    EXPECT_TRUE(test::ContentFilesOf(reader.pid()).empty());
    EXPECT_FALSE(fs::exists(dir / "klv5.tmp"));
    EXPECT_TRUE(fs::exists(dir / "klv5.dat"));
    EXPECT_EQ(reader.Err(), "");
  }
}

// The intro in the window, at a known frame: the picture after its last bounce, which stands
// still for 1.4 s, is the headless run's picture of the same moment.
TEST_F(WindowRun, TheIntroShowsItsPictureAsTheRendererDrawsIt) {
  ASSERT_EQ(frames_->intro.width, 320);
  ASSERT_NE(frames_->intro.At(160, 199), frames_->intro.At(160, 0));  // not a blank frame
  TempDir dir("window-intro");
  WriteFixture(dir.path());
  XChild reader = x_->Start(KLV5_READER, {"--display=window"}, dir.path());
  const unsigned long window = x_->FindWindow(reader.pid(), seconds(10));
  ASSERT_NE(window, 0u) << reader.Err();
  EXPECT_TRUE(ComesToShow(window, {frames_->intro}, seconds(30)));
  x_->Close(window);
  EXPECT_EQ(reader.WaitExit(seconds(5)), 0) << reader.Err();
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
  const unsigned long window = x_->FindWindow(demo.pid(), seconds(10));
  ASSERT_NE(window, 0u) << demo.Err();
  const std::string id = std::to_string(window);
  ASSERT_TRUE(ComesToShow(window, pairOf("start")));

  // U+00E4, code page 437 84h, from a key of its own as on a German keyboard.
  ASSERT_TRUE(x_->BindKeysym("adiaeresis"));
  ASSERT_TRUE(x_->Xdotool({"key", "adiaeresis"}));
  EXPECT_TRUE(ComesToShow(window, pairOf("umlaut"), seconds(5)));
  ASSERT_TRUE(x_->Xdotool({"key", "Down"}));
  EXPECT_TRUE(ComesToShow(window, pairOf("down"), seconds(5)));
  ASSERT_TRUE(x_->Xdotool({"key", "F10"}));
  EXPECT_TRUE(ComesToShow(window, pairOf("f10"), seconds(5)));

  // The picture is 1080 pixels high for 200 units: 130 pixels are 24 units, three rows.
  ASSERT_TRUE(x_->Xdotool({"mousemove", "--window", id, "700", "1079"}));
  ASSERT_TRUE(x_->Xdotool({"mousemove", "--window", id, "700", "0"}));
  ASSERT_TRUE(x_->Xdotool({"mousemove", "--window", id, "700", "130"}));
  ASSERT_TRUE(x_->Xdotool({"mousedown", "1"}));
  EXPECT_TRUE(ComesToShow(window, pairOf("pointer"), seconds(5)));
  ASSERT_TRUE(x_->Xdotool({"mouseup", "1"}));
  const std::vector<FrameImage> released = pairOf("released");
  EXPECT_TRUE(ComesToShow(window, released, seconds(5)));

  // F12: the frame at its own 720x400, under the first free name; an existing file is kept.
  std::ofstream(dir / "klvshot1.png") << "not mine to replace";
  ASSERT_TRUE(x_->Xdotool({"key", "F12"}));
  FrameImage shot;
  ASSERT_TRUE(test::WaitFor(
      [&] {
        std::string error;
        return ReadPng((dir / "klvshot2.png").string(), shot, &error);
      },
      seconds(5)));
  EXPECT_EQ(test::ReadFile(dir / "klvshot1.png"), "not mine to replace");
  EXPECT_TRUE(shot.width == 720 && shot.height == 400 &&
              (shot.pixels == released[0].pixels || shot.pixels == released[1].pixels))
      << "the screenshot is not the demo's screen";

  // Esc ends the demo, which says goodbye; the window waits for a key before it goes.
  ASSERT_TRUE(x_->Xdotool({"key", "Escape"}));
  ASSERT_TRUE(test::WaitFor([&] { return demo.Out() == "bye\n"; }, seconds(5))) << demo.Out();
  EXPECT_TRUE(demo.Running());
  ASSERT_TRUE(x_->Xdotool({"key", "space"}));
  EXPECT_EQ(demo.WaitExit(seconds(5)), 0) << demo.Err();
  EXPECT_NE(demo.Err().find("klvshot2.png"), std::string::npos) << demo.Err();
}

// Where the host has no sound device (SDL's driver is one that does not exist), a klv5.cfg
// naming the Sound Blaster still reaches the menu, and once the window has closed one line on
// stderr says that the music was not heard.
TEST_F(WindowRun, WithoutASoundDeviceTheRunEndsSayingTheMusicWasNotHeard) {
  TempDir dir("window-unheard");
  WriteFixture(dir.path());
  std::string error;
  ASSERT_TRUE(test::WriteFileBytes((dir / "klv5.cfg").string(), test::SoundConfigBytes(3, -1, -1, -1, -1, 44100, 0),
                                   &error));
  ::setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
  XChild reader = x_->Start(KLV5_READER, {"--display=window", "/novga"}, dir.path());
  ::unsetenv("SDL_AUDIODRIVER");
  const unsigned long window = x_->FindWindow(reader.pid(), seconds(10));
  ASSERT_NE(window, 0u) << reader.Err();
  ASSERT_TRUE(ComesToShow(window, {frames_->menu}));
  ASSERT_TRUE(Key("Escape"));
  ASSERT_TRUE(ComesToShow(window, {frames_->closing}, seconds(5)));
  // The program has ended; the window keeps its page, and nothing is said yet.
  EXPECT_TRUE(test::WaitFor([&] { return test::ContentFilesOf(reader.pid()).empty(); }, seconds(2)));
  EXPECT_FALSE(fs::exists(dir / "klv5.tmp"));
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_TRUE(x_->HasWindow(reader.pid()));
  EXPECT_EQ(reader.Err(), "");
  ASSERT_TRUE(Key("space"));
  EXPECT_EQ(reader.WaitExit(seconds(5)), 0);
  const std::string err = reader.Err();
  const std::string prefix = "klv5: no audio output on this host (", suffix = "); the music was not heard\n";
  EXPECT_EQ(err.rfind(prefix, 0), 0u) << err;
  EXPECT_NE(err.find("nosuchdriver"), std::string::npos) << err;
  ASSERT_GE(err.size(), prefix.size() + suffix.size());
  EXPECT_EQ(err.substr(err.size() - suffix.size()), suffix) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(reader.Out(), "");
}

// A run that only prints the help shows no window at all.
TEST_F(WindowRun, HelpOpensNoWindow) {
  TempDir dir("window-help");
  test::MapWatch watch(*x_);
  ASSERT_TRUE(watch.ok());
  XChild reader = x_->Start(KLV5_READER, {"/?", "--display=window"}, dir.path());
  EXPECT_EQ(reader.WaitExit(seconds(10)), 0);
  EXPECT_EQ(reader.Out(), std::string(HelpText()));
  EXPECT_FALSE(watch.AnyMapped()) << "a window was shown";
}

}  // namespace
}  // namespace klv5
