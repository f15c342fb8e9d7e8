// SPDX-License-Identifier: GPL-2.0-or-later
// The intro sequence run in the test's own process: its pieces, its length on the virtual
// clock, a content file too short for its blocks, and no memory for the virtual screen.
#include "intro/play_intro.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "content/content_file.h"
#include "content/content_layout.h"
#include "content/content_state.h"
#include "content/scratch_buffer.h"
#include "intro/intro_state.h"
#include "intro/star_field.h"
#include "platform/launch/run_program.h"
#include "services/installed_state.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tests/support/virtual_pc.h"
#include "tests/unit/intro/watching_pc.h"

namespace klv5 {
namespace {

using test::VirtualPc;
using test::WatchingPc;

std::vector<std::uint8_t> Picture() {
  std::vector<std::uint8_t> p(kScreenBytes);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) p[std::size_t(y * 320 + x)] = std::uint8_t(y + x);
  return p;
}

TEST(ShowRaisedPicture, FallingKeepsTheRowsBelowAndRisingBlanksThem) {
  VirtualPc pc;
  const std::vector<std::uint8_t> picture = Picture();
  for (const int d : {0, 5, 29, 199}) {
    for (const RaiseForm form : {RaiseForm::Falling, RaiseForm::Rising}) {
      std::fill(pc.vga().videoMemory.begin(), pc.vga().videoMemory.end(), 0xEE);
      ShowRaisedPicture(picture, d, form);
      const auto& video = pc.vga().videoMemory;
      for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; x += 7) {
          const std::uint8_t expected = y < 200 - d                 ? picture[std::size_t((y + d) * 320 + x)]
                                        : form == RaiseForm::Rising ? 0
                                                                    : 0xEE;
          ASSERT_EQ(video[std::size_t(y * 320 + x)], expected) << "d " << d << " row " << y << " column " << x;
        }
      }
      EXPECT_EQ(video[64000], 0xEE);  // video memory past the screen is not touched
    }
  }
}

TEST(ClearlyBlue, BlueMustExceedRedAndGreenByTen) {
  struct Case {
    std::uint8_t r, g, b;
    bool kept;
  };
  for (const Case c : {Case{20, 20, 30, true}, Case{20, 20, 29, false}, Case{21, 0, 30, false}, Case{0, 0, 0, false},
                       Case{0, 0, 10, true}, Case{0, 1, 10, false}, Case{63, 63, 63, false}, Case{53, 53, 63, true},
                       Case{54, 0, 63, false}, Case{0, 54, 63, false}}) {
    EXPECT_EQ(ClearlyBlue(c.r, c.g, c.b), c.kept) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(ZoomRectangle, CentresTheLogoForEachFactor) {
  struct Case {
    int k;
    ZoomRect r;
  };
  for (const Case c : {Case{110, {142, 89, 37, 23}}, Case{109, {142, 89, 37, 23}}, Case{100, {140, 88, 40, 25}},
                       Case{50, {120, 75, 81, 51}}, Case{21, {63, 40, 195, 121}}, Case{20, {58, 36, 204, 128}}}) {
    const ZoomRect r = ZoomRectangle(c.k);
    EXPECT_EQ(r.x0, c.r.x0) << c.k;
    EXPECT_EQ(r.y0, c.r.y0) << c.k;
    EXPECT_EQ(r.w, c.r.w) << c.k;
    EXPECT_EQ(r.h, c.r.h) << c.k;
  }
}

// A content file klv5.tmp in a directory of its own, which is the current one meanwhile, and
// open as the content stream.
class IntroOnContent : public ::testing::Test {
 protected:
  IntroOnContent() : dir_("intro"), home_(std::filesystem::current_path()) {}
  ~IntroOnContent() override {
    if (ContentStream()) std::fclose(ContentStream());
    ContentStream() = nullptr;
    std::filesystem::current_path(home_);
  }
  void Open(const std::vector<std::uint8_t>& bytes) {
    if (ContentStream()) std::fclose(ContentStream());
    std::filesystem::current_path(dir_.path());
    std::FILE* f = std::fopen("klv5.tmp", "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) { ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size()); }
    std::fclose(f);
    ContentStream() = std::fopen("klv5.tmp", "rb");
    ASSERT_NE(ContentStream(), nullptr);
  }

  InstalledState<ContentState> content_;
  InstalledState<IntroState> intro_;
  test::TempDir dir_;
  std::filesystem::path home_;
};

// The picture as the intro leaves it in the scratch buffer: its strip blanked.
std::vector<std::uint8_t> WithStrip(std::vector<std::uint8_t> picture) {
  for (int y = 170; y < 200; ++y)
    for (int x = 140; x < 320; ++x) picture[std::size_t(y * 320 + x)] = 0;
  return picture;
}

TEST_F(IntroOnContent, TakesItsRetracesAndItsTwoFadesAndEndsInTextModeWithoutCursor) {
  const ContentSource content = test::FixtureContent();
  const std::vector<std::uint8_t> file = BuildContentFile(content);
  Open(file);
  VirtualPc pc("wait 60\n");
  PlayIntro();
  // 640 ms of fading, then 180 zoom frames, 263 falling frames and two pauses of 99: the
  // first frame waits for the retrace after the fade, the last pause ends 640 retraces
  // later, and 640 ms of fading follow.
  const Nanos firstFrame = NextRetraceStart(640 * kNsPerMs);
  EXPECT_EQ(pc.now(), firstFrame + 640 * kFrameNs + 640 * kNsPerMs);
  EXPECT_EQ(pc.vga().mode, 0x03);
  EXPECT_TRUE(pc.vga().CursorDisabled());
  const std::vector<std::uint8_t> left(ScratchBuffer(), ScratchBuffer() + kScreenBytes);
  EXPECT_EQ(left, WithStrip(content.introPicture));
  EXPECT_EQ(std::ftell(ContentStream()), long(file.size() - kFontLeadByteFromEnd));
}

TEST_F(IntroOnContent, WithAKeyWaitingItTakesExactly641RetracesAndLeavesTheKey) {
  Open(BuildContentFile(test::FixtureContent()));
  VirtualPc pc("wait 60\n");
  pc.machine().TypeKey({'a', 0x1E});
  PlayIntro();
  EXPECT_EQ(pc.now(), 641 * kFrameNs);
  ASSERT_EQ(pc.machine().keyboard().Count(), 1);
  EXPECT_EQ(pc.machine().keyboard().Peek()->ascii, 'a');
  EXPECT_EQ(pc.vga().mode, 0x03);
}

TEST_F(IntroOnContent, AFileTooShortForItsBlocksIsReadOnlyWhereItHasThem) {
  for (const std::uint32_t size :
       {0u, 5000u, kIntroLogoFromEnd - 1, kIntroLogoFromEnd, 20000u, kIntroPictureFromEnd - 1, kIntroPictureFromEnd}) {
    std::vector<std::uint8_t> file(size);
    for (std::uint32_t i = 0; i < size; ++i) file[i] = std::uint8_t(i * 7 + i / 256);
    Open(file);
    std::fseek(ContentStream(), 0, SEEK_SET);
    std::memset(ScratchBuffer(), 0x77, kScratchBufferSize);

    // The palette in the DAC when the first zoom frame waits: the logo's, or none read.
    WatchingPc pc;
    std::optional<std::array<std::uint8_t, 768>> zoomPalette;
    pc.backend().onWait = [&](Machine& m, Nanos) {
      if (m.vga().mode == 0x13 && !zoomPalette) zoomPalette = m.vga().dac;
    };
    PlayIntro();
    ASSERT_TRUE(zoomPalette) << size;
    EXPECT_EQ(pc.vga().mode, 0x03) << size;
    for (int i = 0; i < 212 * 3; ++i) {
      const int expected = size >= kIntroLogoFromEnd ? file[size - kIntroLogoFromEnd + std::size_t(i)] & 63 : 0;
      ASSERT_EQ((*zoomPalette)[std::size_t(i)], expected) << "size " << size << " byte " << i;
    }
    std::vector<std::uint8_t> picture(ScratchBuffer(), ScratchBuffer() + kScreenBytes);
    if (size >= kIntroPictureFromEnd) {
      const auto from = file.begin() + (size - kIntroPictureFromEnd + kPaletteBytes);
      EXPECT_EQ(picture, WithStrip(std::vector<std::uint8_t>(from, from + kScreenBytes)));
    } else {
      EXPECT_EQ(picture, WithStrip(std::vector<std::uint8_t>(kScreenBytes, 0x77))) << size;
    }
    EXPECT_EQ(ScratchBuffer()[kScreenBytes], 0x77);
    if (size < kIntroLogoFromEnd) { EXPECT_EQ(std::ftell(ContentStream()), 0) << "no seek in a file of " << size; }
  }
}

TEST(PlayIntro, NoMemoryForTheVirtualScreenEndsTheProgram) {
  InstalledState<ContentState> content;
  InstalledState<IntroState> intro;
  test::WatchingBackend backend("wait 60\n");
  std::string screenRow1;
  bool textMode = false, cursorShown = false;
  backend.onEnd = [&](Machine& m, int) {
    const VgaState& vga = m.vga();
    textMode = vga.mode == 0x03;
    cursorShown = !vga.CursorDisabled();
    for (int c = 0; c < 80; ++c) screenRow1 += char(vga.textMemory[std::size_t(c * 2)]);
  };
  const int code = RunProgramOn(backend, MachineConfig{}, [] {
    FailNextVirtualScreenAllocation();
    PlayIntro();
  });
  EXPECT_EQ(code, 1);
  // The PC's message, and the line end the host's stream gets at the end of the run.
  EXPECT_EQ(backend.out, "KLV_ERROR : Insufficient memory for virtual screens\n");
  EXPECT_EQ(backend.err, "");
  EXPECT_TRUE(textMode);
  EXPECT_TRUE(cursorShown);
  EXPECT_EQ(screenRow1, "KLV_ERROR : Insufficient memory for virtual screens" + std::string(29, ' '));
  // It happened in graphics mode after the first fade, so nothing is left allocated.
  ScreenBuffer screen = AllocVirtualScreen();
  EXPECT_EQ(screen.size(), kScreenBytes);
  FreeVirtualScreen(screen);
}

}  // namespace
}  // namespace klv5
