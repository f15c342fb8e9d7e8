// SPDX-License-Identifier: GPL-2.0-or-later
// The reader in real terminals that draw pixels, on a private X server: xterm as a VT340
// (sixel) and kitty. A capture of the terminal's window during the intro holds the frame
// renderer's own picture of the same frame (from a headless run), scaled by a whole number
// without smoothing: pixel for pixel.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/png_writer.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/frame_time.h"
#include "tests/support/process.h"
#include "tests/support/x_session.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using test::TempDir;
using test::XChild;
using test::XSession;

constexpr double kRetrace = klv5::test::kFrameSeconds;

void WriteFixture(const fs::path& dir) {
  std::string error;
  ASSERT_TRUE(test::WriteIssue(dir.string(), test::FixtureContent(), &error)) << error;
}

FrameImage LoadPng(const fs::path& path) {
  FrameImage image;
  std::string error;
  EXPECT_TRUE(ReadPng(path.string(), image, &error)) << error;
  return image;
}

// Where a picture was found in a capture, and at what scale.
struct Found {
  int x = 0, y = 0, scale = 0;
};

// Each pixel of `frame` at `scale` (`scale` wide, its rows stretched to 4:3 by repeating,
// row r of the picture showing frame row r * height / (3/4 width * scale)) against the
// capture at (x, y): the number of picture pixels whose colour differs by more than
// `tolerance` in a channel, stopping after `limit`.
long Mismatches(const FrameImage& seen, const FrameImage& frame, int x0, int y0, int scale, int tolerance, long limit,
                int step = 1) {
  const int width = frame.width * scale;
  const int height = frame.width * 3 / 4 * scale;
  if (x0 < 0 || y0 < 0 || x0 + width > seen.width || y0 + height > seen.height) return limit + 1;
  long bad = 0;
  for (int y = 0; y < height; y += step) {
    const int fy = int(std::int64_t(y) * frame.height / height);
    for (int x = 0; x < width; x += step) {
      const std::uint32_t want = frame.At(x / scale, fy);
      const std::uint32_t got = seen.At(x0 + x, y0 + y);
      for (int shift : {0, 8, 16}) {
        const int d = int((want >> shift) & 0xFF) - int((got >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) {
          if (++bad > limit) return bad;
          break;
        }
      }
    }
  }
  return bad;
}

// The picture's pixels that differ in the capture at (x, y) once the terminal's colours are
// taken as they are: each of the frame's colours must show as one colour everywhere, a colour
// of its own, within `tolerance` of it (0: exactly it). Says what differs first in *why.
long Differences(const FrameImage& seen, const FrameImage& frame, int x0, int y0, int scale, int tolerance,
                 std::string* why) {
  std::map<std::uint32_t, std::uint32_t> shownAs;
  std::map<std::uint32_t, std::uint32_t> shownFor;
  const int width = frame.width * scale;
  const int height = frame.width * 3 / 4 * scale;
  if (Mismatches(seen, frame, x0, y0, scale, tolerance, 0) != 0) {
    *why = "colours off by more than " + std::to_string(tolerance);
    return 1;
  }
  long bad = 0;
  for (int y = 0; y < height; ++y) {
    const int fy = int(std::int64_t(y) * frame.height / height);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t want = frame.At(x / scale, fy);
      const std::uint32_t got = seen.At(x0 + x, y0 + y);
      const auto [as, newColour] = shownAs.try_emplace(want, got);
      const auto [for_, newShown] = shownFor.try_emplace(got, want);
      if (as->second != got || for_->second != want) {
        if (bad++ == 0) *why = "first at (" + std::to_string(x) + "," + std::to_string(y) + ") of the picture";
      }
    }
  }
  return bad;
}

// The largest scale at which `frame` shows somewhere in the capture, with none of its pixels
// off by more than `tolerance`.
std::optional<Found> FindPicture(const FrameImage& seen, const FrameImage& frame, int tolerance) {
  for (int scale = 4; scale >= 1; --scale) {
    const int width = frame.width * scale;
    const int height = frame.width * 3 / 4 * scale;
    for (int y = 0; y + height <= seen.height; ++y) {
      for (int x = 0; x + width <= seen.width; ++x) {
        // A coarse look first: most places fail at once.
        if (Mismatches(seen, frame, x, y, scale, tolerance, 0, 7 * scale) != 0) continue;
        if (Mismatches(seen, frame, x, y, scale, tolerance, 0) == 0) return Found{x, y, scale};
      }
    }
  }
  return std::nullopt;
}

class PixelTerminal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    x_ = new XSession(1280, 1024);
    intro_ = new FrameImage;
    TempDir dir("pixels-expected");
    WriteFixture(dir.path());
    // The intro starts at retrace 230; after the last bounce the picture stands still from
    // retrace 717 to the colour test at 816: snap it at retrace 760.
    std::ofstream(dir / "script.txt") << "wait " << 760 * kRetrace << "\nsnap intro\nwait 6\nkey Esc\n";
    const test::ProcessResult r = test::RunProcess(
        KLV5_READER,
        {"--display=headless", "--script=" + (dir / "script.txt").string(), "--dump-dir=" + (dir / "dump").string()},
        dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    *intro_ = LoadPng(dir / "dump" / "intro.png");
  }
  static void TearDownTestSuite() {
    delete x_;
    delete intro_;
  }
  void SetUp() override {
    if (x_->missing()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(x_->ok()) << x_->why();
    ASSERT_EQ(intro_->width, 320);
    ASSERT_NE(intro_->At(160, 199), intro_->At(160, 0));  // not a blank frame
  }
  // Waits until the window shows the intro's picture: where it was found, and the number of
  // its pixels that differ (saying where in *why).
  static std::optional<Found> ComesToShowTheIntro(unsigned long window, int tolerance, long* differences,
                                                  std::string* why) {
    std::optional<Found> found;
    test::WaitFor(
        [&] {
          FrameImage seen;
          if (!x_->Capture(window, seen, why)) return false;
          *why = std::to_string(seen.width) + " x " + std::to_string(seen.height) + " captured";
          found = FindPicture(seen, *intro_, tolerance);
          if (found) *differences = Differences(seen, *intro_, found->x, found->y, found->scale, tolerance, why);
          return found.has_value();
        },
        seconds(40), milliseconds(50));
    return found;
  }
  // Waits until the window no longer shows the intro's picture anywhere.
  static bool ThePictureGoes(unsigned long window) {
    return test::WaitFor(
        [&] {
          FrameImage seen;
          return x_->Capture(window, seen) && !FindPicture(seen, *intro_, 8);
        },
        seconds(20), milliseconds(50));
  }
  // Waits for the shell in the terminal to write the reader's exit code.
  static std::optional<int> ExitCode(const fs::path& file) {
    std::optional<int> code;
    test::WaitFor(
        [&] {
          const std::string text = test::ReadFile(file);
          if (text.empty() || text.back() != '\n') return false;
          code = std::atoi(text.c_str());
          return true;
        },
        seconds(20));
    return code;
  }
  static XSession* x_;
  static FrameImage* intro_;
};

XSession* PixelTerminal::x_ = nullptr;
FrameImage* PixelTerminal::intro_ = nullptr;

// Sixel colour registers take percentages: each channel comes back within 2 of its value.
constexpr int kSixelTolerance = 2;

TEST_F(PixelTerminal, XtermAsAVt340ShowsTheIntroAsTheRendererDrawsIt) {
  TempDir dir("pixels-xterm");
  WriteFixture(dir.path());
  const std::string exitFile = (dir / "exit").string();
  XChild xterm = x_->Start("/usr/bin/xterm",
                           {"-ti", "vt340", "-geometry", "120x45", "-fa", "DejaVu Sans Mono", "-fs", "10", "-xrm",
                            "XTerm*allowSendEvents: true", "-e", "sh", "-c",
                            std::string(KLV5_READER) + " --display=terminal --graphics=sixel; echo $? > " + exitFile},
                           dir.path());
  const unsigned long window = x_->FindWindow(xterm.pid(), seconds(10));
  ASSERT_NE(window, 0u) << xterm.Err();
  std::string why;
  long differences = -1;
  const auto found = ComesToShowTheIntro(window, kSixelTolerance, &differences, &why);
  ASSERT_TRUE(found) << "the intro's picture did not show: " << why;
  EXPECT_EQ(differences, 0) << why;
  // 120 x 45 cells of DejaVu Sans Mono at 10 points: three times 320 x 240 fits.
  EXPECT_EQ(found->scale, 3);
  // Esc leaves the intro: the picture is deleted, the menu's text drawn; Esc again ends.
  ASSERT_TRUE(x_->Xdotool({"key", "--window", std::to_string(window), "Escape"}));
  EXPECT_TRUE(ThePictureGoes(window));
  ASSERT_TRUE(x_->Xdotool({"key", "--window", std::to_string(window), "Escape"}));
  EXPECT_EQ(ExitCode(exitFile), 0);
}

// kitty's protocol carries the pixels' own colours: exactly the renderer's.
TEST_F(PixelTerminal, KittyShowsTheIntroAsTheRendererDrawsIt) {
  TempDir dir("pixels-kitty");
  WriteFixture(dir.path());
  const std::string exitFile = (dir / "exit").string();
  // Its OpenGL drawn in software: the X server has no other.
  XChild kitty =
      x_->Start("/usr/bin/env",
                {"LIBGL_ALWAYS_SOFTWARE=1", "/usr/bin/kitty", "--config", "NONE", "-o", "font_size=10", "-o",
                 "remember_window_size=no", "-o", "initial_window_width=120c", "-o", "initial_window_height=45c", "sh",
                 "-c", std::string(KLV5_READER) + " --display=terminal --graphics=kitty; echo $? > " + exitFile},
                dir.path());
  const unsigned long window = x_->FindWindow(kitty.pid(), seconds(20));
  if (window == 0 && kitty.ExitCode()) GTEST_SKIP() << "kitty does not run here: " << kitty.Err();
  ASSERT_NE(window, 0u) << kitty.Err();
  std::string why;
  long differences = -1;
  const auto found = ComesToShowTheIntro(window, 0, &differences, &why);
  ASSERT_TRUE(found) << "the intro's picture did not show: " << why;
  EXPECT_EQ(differences, 0) << why;
  EXPECT_GE(found->scale, 2);
  ASSERT_TRUE(x_->Xdotool({"windowfocus", "--sync", std::to_string(window)}));
  ASSERT_TRUE(x_->Xdotool({"key", "Escape"}));
  EXPECT_TRUE(ThePictureGoes(window));
  ASSERT_TRUE(x_->Xdotool({"key", "Escape"}));
  EXPECT_EQ(ExitCode(exitFile), 0);
}

}  // namespace
}  // namespace klv5
