// SPDX-License-Identifier: GPL-2.0-or-later
// The intro in whole headless runs of the reader: snapshots at exact virtual times, checked
// pixel by pixel against the issue's logo, picture and palettes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "intro/play_intro.h"
#include "platform/pc/retrace_clock.h"
#include "platform/render/frame_renderer.h"
#include "platform/render/png_writer.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"

namespace klv5 {
namespace {

using test::ProcessResult;
using test::ReadFile;

// The main sequence reaches the intro after the wipe's 160 retraces and the seven status
// stages' 10 each; unpacking takes no time on the virtual clock.
constexpr Nanos kIntroStart = 230 * kFrameNs;
constexpr Nanos kFadeTime = 640 * kNsPerMs;  // 64 steps of 10 ms

// The retrace at which frame n (from 0) of the intro's retrace-paced frames begins, when
// the first fade has taken `fade`: the zoom's 180, then the drop's 200.
std::int64_t FrameRetrace(Nanos fade, int n) { return NextRetraceStart(kIntroStart + fade) / kFrameNs + n; }
Nanos Retraces(double n) { return Nanos(n * double(kFrameNs)); }

// The screen colour of a DAC entry holding (r, g, b).
std::uint32_t Colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  static VgaState vga;
  vga.dac[0] = r;
  vga.dac[1] = g;
  vga.dac[2] = b;
  vga.pixelMask = 0xFF;
  return DacColour(vga, 0);
}
std::uint32_t Colour(const std::vector<std::uint8_t>& palette, int i) {
  return Colour(palette[std::size_t(i) * 3], palette[std::size_t(i) * 3 + 1], palette[std::size_t(i) * 3 + 2]);
}
constexpr std::uint32_t kBlack = 0;

// An issue whose intro images make every check sharp: 256 distinct picture colours, each
// picture pixel telling its row and column, a logo of fast-changing colours none of which is
// grey like a star.
struct IntroImages {
  std::vector<std::uint8_t> picturePalette, picture, logoPalette, logo;
  std::set<std::uint32_t> starColours;     // the greys of entries 214..217 in the zoom
  std::vector<std::uint32_t> logoColours;  // the logo palette as shown, stars included

  IntroImages() : picturePalette(768), picture(64000), logoPalette(768), logo(9760) {
    for (int i = 0; i < 256; ++i) {
      std::uint8_t* p = &picturePalette[std::size_t(i) * 3];
      if (i % 8 == 7) {  // reddish: faded by the colour test
        p[0] = std::uint8_t(40 + (i >> 6)), p[1] = std::uint8_t((i >> 3) & 7), p[2] = 20;
      } else {  // clearly blue: kept
        p[0] = std::uint8_t(i & 15), p[1] = std::uint8_t(i >> 4), p[2] = std::uint8_t(30 + i % 34);
      }
      std::uint8_t* l = &logoPalette[std::size_t(i) * 3];
      l[0] = std::uint8_t(i & 63), l[1] = std::uint8_t((i >> 6) * 16 + 4), l[2] = std::uint8_t(63 - (i & 63));
    }
    const std::uint8_t colourTestEntries[4][3] = {{20, 20, 30}, {20, 20, 29}, {21, 0, 30}, {0, 0, 0}};
    for (int i = 0; i < 4; ++i)
      std::copy(colourTestEntries[i], colourTestEntries[i] + 3, &picturePalette[std::size_t(i + 1) * 3]);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) picture[std::size_t(y * 320 + x)] = std::uint8_t(x + y);
    for (int v = 0; v < 61; ++v)
      for (int u = 0; u < 160; ++u) logo[std::size_t(v * 160 + u)] = std::uint8_t(1 + (u + 13 * v) % 211);
    for (int i = 0; i < 256; ++i) logoColours.push_back(Colour(logoPalette, i));
    const std::uint8_t greys[6] = {36, 56, 12, 32, 52, 8};  // 100, 120, ... 200 in six bits
    for (int k = 0; k < 6; ++k) logoColours[std::size_t(212 + k)] = Colour(greys[k], greys[k], greys[k]);
    for (int k = 2; k < 6; ++k) starColours.insert(logoColours[std::size_t(212 + k)]);
  }
  ContentSource Content() const {
    ContentSource c = test::FixtureContent();
    c.introPalette = picturePalette;
    c.introPicture = picture;
    c.logoPalette = logoPalette;
    c.logoPicture = logo;
    return c;
  }
  std::uint32_t PictureColour(int index) const { return Colour(picturePalette, index); }
  // After the colour test: kept when blue exceeds red and green by 10, else black.
  std::uint32_t TestedColour(int index) const {
    const std::uint8_t* p = &picturePalette[std::size_t(index) * 3];
    return p[2] >= p[0] + 10 && p[2] >= p[1] + 10 ? PictureColour(index) : kBlack;
  }
};

// A headless script at absolute virtual times.
class Script {
 public:
  Script& At(Nanos t) {
    EXPECT_GE(t, clock_);
    char wait[64];
    std::snprintf(wait, sizeof wait, "wait %.9f\n", double(t - clock_) / double(kNsPerSecond));
    text_ += wait;
    clock_ = t;
    return *this;
  }
  Script& Snap(const std::string& name) { return Line("snap " + name); }
  Script& Key(const std::string& name) { return Line("key " + name); }
  const std::string& text() const { return text_; }

 private:
  Script& Line(const std::string& line) {
    text_ += line + "\n";
    return *this;
  }
  Nanos clock_ = 0;
  std::string text_;
};

class IntroRun : public ::testing::Test {
 protected:
  IntroRun() : dir_("intro-run") {
    std::string error;
    EXPECT_TRUE(test::WriteIssue(dir_.path().string(), images_.Content(), &error)) << error;
  }
  ProcessResult Run(const Script& script) {
    std::ofstream(dir_ / "script.txt") << script.text();
    return test::RunProcess(
        KLV5_READER,
        {"--display=headless", "--script=" + (dir_ / "script.txt").string(), "--dump-dir=" + (dir_ / "dump").string()},
        dir_.path());
  }
  std::string Dump(const std::string& name) { return ReadFile(dir_ / "dump" / (name + ".txt")); }
  FrameImage Frame(const std::string& name) {
    FrameImage image;
    std::string error;
    EXPECT_TRUE(ReadPng((dir_ / "dump" / (name + ".png")).string(), image, &error)) << name << ": " << error;
    return image;
  }
  FrameImage Graphics(const std::string& name) {
    EXPECT_EQ(Dump(name), "mode 13h\n") << name;
    FrameImage image = Frame(name);
    EXPECT_EQ(image.width, 320) << name;
    EXPECT_EQ(image.height, 200) << name;
    if (image.width != 320 || image.height != 200) image = FrameImage{320, 200, std::vector<std::uint32_t>(64000)};
    return image;
  }
  // The first pixel of the frame that differs from `expected`, as "x,y", or "" when none.
  static std::string Mismatch(const FrameImage& image, const std::function<std::uint32_t(int, int)>& expected) {
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (image.At(x, y) != expected(x, y)) return std::to_string(x) + "," + std::to_string(y);
    return "";
  }
  // Checks a zoom frame: the logo rectangle of factor k sampled as the blit samples it, the
  // rest colour 0, stars anywhere.
  void ExpectZoomFrame(const FrameImage& image, int k, const std::string& name) {
    const ZoomRect r = ZoomRectangle(k);
    const int xstep = 4 * (64 * 160 / r.w), ystep = 4 * (64 * 66 / (r.h - 1));
    int stars = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        int index = 0;
        if (x >= r.x0 && x < r.x0 + r.w && y >= r.y0 && y < r.y0 + r.h - 1) {
          const int row = (((y - r.y0 + 1) * ystep) & 0xFFFF) >> 8, column = (((x - r.x0) * xstep) & 0xFFFF) >> 8;
          index = row < 61 ? images_.logo[std::size_t(row * 160 + column)] : 0;
        }
        const std::uint32_t seen = image.At(x, y);
        if (seen == images_.logoColours[std::size_t(index)]) continue;
        ASSERT_TRUE(images_.starColours.count(seen)) << name << ": pixel " << x << "," << y << " index " << index;
        ++stars;
      }
    }
    EXPECT_GT(stars, 20) << name;  // the star field flies
    EXPECT_LE(stars, 200) << name;
  }
  // The picture raised by d rows over what lay below.
  void ExpectRaised(const FrameImage& image, int d, const std::function<bool(int, int, std::uint32_t)>& below,
                    const std::string& name) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (y < 200 - d) {
          ASSERT_EQ(image.At(x, y), images_.PictureColour((x + y + d) & 255)) << name << ": " << x << "," << y;
        } else {
          ASSERT_TRUE(below(x, y, image.At(x, y))) << name << ": " << x << "," << y;
        }
      }
    }
  }
  // The screen after the colour test and the strip; entries 0..63 black when `faded`.
  std::uint32_t AfterTheTest(int x, int y, bool faded) const {
    const int index = y >= 170 && x >= 140 ? 0 : (x + y) & 255;
    return faded && index < 64 ? kBlack : images_.TestedColour(index);
  }

  IntroImages images_;
  test::TempDir dir_;
};

TEST_F(IntroRun, EveryStageAtItsExactFrame) {
  const auto frame = [](int n) { return FrameRetrace(kFadeTime, n); };
  const Nanos end = frame(640) * kFrameNs + kFadeTime;
  Script s;
  s.At(kIntroStart + 325 * kNsPerMs).Snap("fading");  // 33 of the 64 steps
  s.At(kIntroStart + 635 * kNsPerMs).Snap("faded");
  s.At(kIntroStart + kFadeTime + 1000).Snap("graphics");
  s.At(Retraces(frame(0) + 0.5)).Snap("zoom-first");
  s.At(Retraces(frame(90) + 0.5)).Snap("zoom-largest");
  s.At(Retraces(frame(179 + 100) + 0.5)).Snap("drop-99");
  s.At(Retraces(frame(378) + 0.5)).Snap("drop-0");
  s.At(Retraces(frame(379) + 0.5)).Snap("first-fall");
  s.At(Retraces(frame(541) + 0.5)).Snap("tested");
  s.At(end - 2 * kNsPerMs).Snap("final-fade");
  s.At(end + 1000).Snap("text");
  s.At(end + 2 * kNsPerSecond).Key("Esc");
  const ProcessResult r = Run(s);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  // The text screen fades: after 33 steps nothing is brighter than 63 - 33, and the white
  // status line (row 22 from column 22) shows that level.
  const FrameImage fading = Frame("fading");
  ASSERT_EQ(fading.width, 720);
  bool whiteAt30 = false;
  for (int y = 0; y < fading.height; ++y) {
    for (int x = 0; x < fading.width; ++x) {
      const std::uint32_t p = fading.At(x, y);
      ASSERT_LE(std::max({p >> 16, (p >> 8) & 0xFF, p & 0xFF}), Colour(30, 30, 30) & 0xFF) << x << "," << y;
      whiteAt30 |= y >= 21 * 16 && y < 22 * 16 && x >= 21 * 9 && p == Colour(30, 30, 30);
    }
  }
  EXPECT_TRUE(whiteAt30);
  EXPECT_EQ(Mismatch(Frame("faded"), [](int, int) { return kBlack; }), "");
  EXPECT_NE(Dump("faded"), "mode 13h\n");

  // Graphics mode with the logo's palette, the screen cleared; then the zoom.
  const FrameImage graphics = Graphics("graphics");
  EXPECT_EQ(Mismatch(graphics, [&](int, int) { return images_.logoColours[0]; }), "");
  ExpectZoomFrame(Graphics("zoom-first"), 110, "zoom-first");     // 37 x 22 at 142..178, 89..110
  ExpectZoomFrame(Graphics("zoom-largest"), 20, "zoom-largest");  // 204 x 127 at 58..261, 36..162

  // The drop covers the last star frame (colour 0 and the stars, in the picture's palette).
  std::set<std::uint32_t> starFrameColours = {images_.PictureColour(0)};
  for (int i = 214; i <= 217; ++i) starFrameColours.insert(images_.PictureColour(i));
  const auto starFrame = [&](int, int, std::uint32_t c) { return starFrameColours.count(c) > 0; };
  ExpectRaised(Graphics("drop-99"), 99, starFrame, "drop-99");
  ExpectRaised(Graphics("drop-0"), 0, starFrame, "drop-0");
  // The first fall starts from 30 rows up; below it the last rise (d = 29) left picture row
  // 199 on screen row 170 and colour 0 under it.
  ExpectRaised(
      Graphics("first-fall"), 30,
      [&](int x, int y, std::uint32_t c) {
        return c == (y == 170 ? images_.PictureColour((x + 199) & 255) : images_.PictureColour(0));
      },
      "first-fall");

  // The colour test kept only the clearly blue colours; the strip is colour 0.
  const FrameImage tested = Graphics("tested");
  EXPECT_EQ(tested.At(1, 0), Colour(20, 20, 30));  // kept
  EXPECT_EQ(tested.At(2, 0), kBlack);              // (20, 20, 29)
  EXPECT_EQ(tested.At(3, 0), kBlack);              // (21, 0, 30)
  EXPECT_EQ(tested.At(140, 170), images_.PictureColour(0));
  EXPECT_EQ(tested.At(139, 170), images_.TestedColour((139 + 170) & 255));
  EXPECT_EQ(Mismatch(tested, [&](int x, int y) { return AfterTheTest(x, y, false); }), "");
  // The last fade blacks out entries 0..63 only.
  EXPECT_EQ(Mismatch(Graphics("final-fade"), [&](int x, int y) { return AfterTheTest(x, y, true); }), "");

  // Back in text mode with the cursor hidden.
  const std::string text = Dump("text");
  EXPECT_NE(text, "mode 13h\n");
  const std::string lastLine = text.substr(text.rfind('\n', text.size() - 2) + 1);
  EXPECT_EQ(lastLine.rfind("cursor ", 0), 0u) << lastLine;
  EXPECT_EQ(lastLine.substr(lastLine.size() - 5), " off\n") << lastLine;
  EXPECT_EQ(Frame("text").height, 400);
}

TEST_F(IntroRun, AKeyWaitingAtTheStartSkipsTheFadesAndTheIntroTakes641Retraces) {
  // The key typed at once waits through the wipe and the status stages, which read no keys.
  // The intro then takes 180 zoom frames, 263 falling frames and two pauses of 99 retraces:
  // 641 retraces from retrace 230 to the switch back to text mode at retrace 871.
  const auto frame = [](int n) { return FrameRetrace(0, n); };
  ASSERT_EQ(frame(640), 871);
  Script s;
  s.Key("a");
  s.At(kIntroStart + kNsPerMs).Snap("at-once");
  s.At(Retraces(frame(0) + 0.5)).Snap("zoom-first");
  s.At(Retraces(870.5)).Snap("last-frame");
  s.At(Retraces(871) + 1000).Snap("text");
  s.At(Retraces(871) + 2 * kNsPerSecond).Key("Esc");
  const ProcessResult r = Run(s);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  Graphics("at-once");  // no fade before the mode switch
  ExpectZoomFrame(Graphics("zoom-first"), 110, "zoom-first");
  // The final fade did nothing: the kept colours of entries 0..63 stay to the end.
  const FrameImage last = Graphics("last-frame");
  EXPECT_EQ(last.At(1, 0), Colour(20, 20, 30));
  EXPECT_EQ(last.At(319, 199), images_.PictureColour(0));
  EXPECT_EQ(Mismatch(last, [&](int x, int y) { return AfterTheTest(x, y, false); }), "");
  EXPECT_NE(Dump("text"), "mode 13h\n");
}

}  // namespace
}  // namespace klv5
