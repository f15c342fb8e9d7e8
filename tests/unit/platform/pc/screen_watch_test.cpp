// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc/screen_watch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/pc/video_bios.h"
#include "platform/render/frame_renderer.h"
#include "tests/support/vga_cells.h"

namespace klv5 {
namespace {

using test::Mode;

// A text screen with something on it and the cursor hidden, as the reader's screens are.
std::unique_ptr<VgaState> QuietText() {
  auto vga = Mode(0x03);
  // Two thousand cells are 80 columns by 25 rows. The attributes run from 17h to 1Dh, so bit 7 is
  // clear in every cell and no character blinks until a test sets it.
  for (int i = 0; i < 2000; ++i) {
    vga->textMemory[std::size_t(i) * 2] = std::uint8_t('A' + i % 26);
    vga->textMemory[std::size_t(i) * 2 + 1] = std::uint8_t(0x17 + i % 7);
  }
  // Bit 5 of the start byte hides the cursor. A visible one would blink by itself, and the cases
  // that expect None at a later frame would report Blink.
  SetCursorShape(*vga, 0x2607);
  return vga;
}

// Compares what the renderer draws, not the registers or memory behind it. Each state comes with
// its own frame number because blinking makes the picture depend on the frame as well as on the
// state.
bool SamePicture(const VgaState& a, std::uint64_t frameA, const VgaState& b, std::uint64_t frameB) {
  FrameImage x, y;
  RenderFrame(a, frameA, x);
  RenderFrame(b, frameB, y);
  return x.width == y.width && x.height == y.height && x.pixels == y.pixels;
}

// One alteration of a screen: `apply` makes it on a copy of the noted state, and `expected` is
// what the watch has to say about that copy.
struct Change {
  const char* what;
  std::function<void(VgaState&)> apply;
  ScreenChange expected;
};

// Each change is judged against what the renderer makes of it: None exactly when the
// picture stays the same.
void CheckChanges(const std::function<std::unique_ptr<VgaState>()>& make, const std::vector<Change>& changes) {
  for (const Change& c : changes) {
    // Each case starts from a fresh screen and a fresh watch, so no change carries over into the
    // next one.
    const auto before = make();
    ScreenWatch watch;
    EXPECT_EQ(watch.Compare(*before, 0), ScreenChange::Content) << "nothing was shown yet";
    watch.Note(*before, 0);
    EXPECT_EQ(watch.Compare(*before, 0), ScreenChange::None);
    // The change goes into a copy because the untouched state is still needed below, to be
    // rendered beside the changed one.
    auto after = std::make_unique<VgaState>(*before);
    c.apply(*after);
    EXPECT_EQ(watch.Compare(*after, 0), c.expected) << c.what;
    // This keeps the table itself honest: a case may expect None only if the two pictures are
    // equal pixel for pixel, and Content only if they differ. Both are drawn at frame 0, so
    // blinking cannot account for a difference.
    EXPECT_EQ(SamePicture(*before, 0, *after, 0), c.expected == ScreenChange::None) << c.what;
  }
}

// Bytes 1000 and 1001 are the character and attribute of cell 500, which is on the page. Byte 9000
// belongs to cell 4500, past the 2000 cells shown. The DAC case alters the blue of entry 1, which
// the screen uses for its backgrounds (attributes 17h to 1Dh). Only font block 0 is in use here,
// so the same glyph in block 1, 256 glyphs further on, changes nothing.
TEST(ScreenWatch, TextScreensChangeWithWhatTheRendererReads) {
  CheckChanges(QuietText,
               {
                   {"a character", [](VgaState& v) { v.textMemory[1000] = '!'; }, ScreenChange::Content},
                   {"an attribute", [](VgaState& v) { v.textMemory[1001] = 0x4E; }, ScreenChange::Content},
                   {"a DAC entry", [](VgaState& v) { v.dac[1 * 3 + 2] = 0x10; }, ScreenChange::Content},
                   {"the pixel mask", [](VgaState& v) { v.pixelMask = 0x07; }, ScreenChange::Content},
                   {"the attribute palette", [](VgaState& v) { v.attribute[1] = 0x3F; }, ScreenChange::Content},
                   {"8-dot cells", [](VgaState& v) { v.sequencer[1] |= 0x01; }, ScreenChange::Content},
                   {"the display start", [](VgaState& v) { v.crtc[0x0D] = 80; }, ScreenChange::Content},
                   {"a glyph of font block 0", [](VgaState& v) { v.font['A' * kGlyphBytes + 5] ^= 0xFF; },
                    ScreenChange::Content},
                   {"a glyph of font block 1",
                    [](VgaState& v) { v.font[256 * kGlyphBytes + 'A' * kGlyphBytes + 5] ^= 0xFF; }, ScreenChange::None},
                   {"graphics memory", [](VgaState& v) { v.videoMemory[100] = 9; }, ScreenChange::None},
                   {"text memory past the page", [](VgaState& v) { v.textMemory[9000] = 'x'; }, ScreenChange::None},
               });
}

// The screen is 320 by 200 at one byte a pixel, 64000 bytes in all: 63999 is the last byte that
// counts and 64000 the first that does not.
TEST(ScreenWatch, GraphicsScreensChangeWithVideoMemoryAndTheDac) {
  CheckChanges([] { return Mode(0x13); },
               {
                   {"a pixel", [](VgaState& v) { v.videoMemory[32000] = 40; }, ScreenChange::Content},
                   {"the last pixel", [](VgaState& v) { v.videoMemory[63999] = 40; }, ScreenChange::Content},
                   {"a DAC entry", [](VgaState& v) { v.dac[0] = 0x3F; }, ScreenChange::Content},
                   {"text memory", [](VgaState& v) { v.textMemory[0] = 'x'; }, ScreenChange::None},
                   {"memory past the screen", [](VgaState& v) { v.videoMemory[64000] = 40; }, ScreenChange::None},
               });
}

// Blinking characters change phase every 16 frames and the cursor every 8, so each is tried on
// both sides of its boundary: 15 and 16, 7 and 8. The state stays as noted and only the frame
// number moves on, so the answer is None or Blink, not Content.
TEST(ScreenWatch, BlinkPhasesCountOnlyWhereSomethingBlinks) {
  struct Case {
    const char* what;
    std::function<void(VgaState&)> setup;
    std::uint64_t later;  // the frame compared with frame 0
    ScreenChange expected;
  };
  const Case cases[] = {
      {"nothing blinks", [](VgaState&) {}, 16, ScreenChange::None},
      {"a blinking cell, same phase", [](VgaState& v) { v.textMemory[1] = 0x8F; }, 15, ScreenChange::None},
      {"a blinking cell, next phase", [](VgaState& v) { v.textMemory[1] = 0x8F; }, 16, ScreenChange::Blink},
      {"bright background instead of blink",
       [](VgaState& v) {
         v.textMemory[1] = 0x8F;
         // With blinking off, bit 7 of the attribute selects a bright background, so the same 8Fh
         // no longer changes with the frame.
         SetBlinkEnabled(v, false);
       },
       16, ScreenChange::None},
      {"the cursor, same phase", [](VgaState& v) { SetCursorShape(v, 0x0607); }, 7, ScreenChange::None},
      {"the cursor, next phase", [](VgaState& v) { SetCursorShape(v, 0x0607); }, 8, ScreenChange::Blink},
      {"the cursor below the screen",
       [](VgaState& v) {
         SetCursorShape(v, 0x0607);
         // The cursor's cell number is split over two registers: 2400 is 9 * 256 + 96, and 2400 /
         // 80 gives row 30, below the last row, 24.
         v.crtc[0x0E] = 2400 >> 8;  // row 30
         v.crtc[0x0F] = 2400 & 0xFF;
       },
       8, ScreenChange::None},
  };
  for (const Case& c : cases) {
    auto vga = QuietText();
    c.setup(*vga);
    ScreenWatch watch;
    watch.Note(*vga, 0);
    EXPECT_EQ(watch.Compare(*vga, c.later), c.expected) << c.what;
    EXPECT_EQ(SamePicture(*vga, 0, *vga, c.later), c.expected == ScreenChange::None) << c.what;
    // What the watch worked out when noting the screen is what the screen itself says.
    EXPECT_EQ(watch.NextBlinkChangeOfShown(3), NextBlinkChange(*vga, 3)) << c.what;
  }
}

// The answer is strictly later than the frame asked about: 3 gives 16, but 16 gives 32. With a
// blinking cell and the cursor both showing, the nearer change wins, so 3 then gives 8.
TEST(ScreenWatch, NextBlinkChangeIsTheNextPhaseOfWhatBlinks) {
  auto vga = QuietText();
  EXPECT_EQ(NextBlinkChange(*vga, 3), std::nullopt);
  vga->textMemory[1] = 0x8F;
  EXPECT_EQ(NextBlinkChange(*vga, 3), 16u);
  EXPECT_EQ(NextBlinkChange(*vga, 16), 32u);
  SetCursorShape(*vga, 0x0607);
  EXPECT_EQ(NextBlinkChange(*vga, 3), 8u);
  EXPECT_EQ(NextBlinkChange(*vga, 8), 16u);
  // The cell keeps its attribute 8Fh. Turning blinking off and hiding the cursor is enough to
  // leave nothing to wait for.
  SetBlinkEnabled(*vga, false);
  SetCursorShape(*vga, 0x2607);
  EXPECT_EQ(NextBlinkChange(*vga, 3), std::nullopt);
  EXPECT_EQ(NextBlinkChange(*Mode(0x13), 3), std::nullopt);
  EXPECT_EQ(ScreenWatch().NextBlinkChangeOfShown(3), std::nullopt);  // nothing shown yet
}

// Here the watch is deliberately stricter than the picture: a change in page 0 counts as Content
// even while the screen shows other cells. That is why this test does not ask the renderer, as the
// others do.
TEST(ScreenWatch, TextPageZeroCountsWhereTheScreenDoesNotShowIt) {
  const auto scrolled = [] {
    auto vga = QuietText();
    // From cell 2000 the screen shows cells 2000 to 3999, which are bytes 4000 to 7999. Byte 10 is
    // therefore off the screen, 5000 on it and 9000 past it. In 40 columns the screen ends at byte
    // 2000, so 3000 counts only as part of page 0.
    vga->crtc[0x0C] = 2000 >> 8;  // the display starts at cell 2000, past page 0
    vga->crtc[0x0D] = 2000 & 0xFF;
    return vga;
  };
  struct Case {
    const char* what;
    std::function<std::unique_ptr<VgaState>()> make;
    std::size_t byte;  // of text memory, changed after the note
    ScreenChange expected;
  };
  const Case cases[] = {
      {"page 0 scrolled off", scrolled, 10, ScreenChange::Content},
      {"a cell shown past page 0", scrolled, 5000, ScreenChange::Content},
      {"neither", scrolled, 9000, ScreenChange::None},
      {"page 0 past 40 columns", [] { return Mode(0x01); }, 3000, ScreenChange::Content},
      {"past page 0 and 40 columns", [] { return Mode(0x01); }, 5000, ScreenChange::None},
  };
  for (const Case& c : cases) {
    auto vga = c.make();
    ScreenWatch watch;
    watch.Note(*vga, 0);
    // XOR with a nonzero value is sure to alter the byte, whatever the screen held there.
    vga->textMemory[c.byte] ^= 0x5A;
    EXPECT_EQ(watch.Compare(*vga, 0), c.expected) << c.what;
  }
}

TEST(ScreenWatch, ForgettingMakesTheNextCompareAChange) {
  auto vga = QuietText();
  // A blinking cell gives the watch a next change to lose, so the test can see that Forget drops
  // it along with the picture and that Note works it out again.
  vga->textMemory[1] = 0x8F;
  ScreenWatch watch;
  watch.Note(*vga, 0);
  ASSERT_EQ(watch.Compare(*vga, 0), ScreenChange::None);
  watch.Forget();
  EXPECT_EQ(watch.Compare(*vga, 0), ScreenChange::Content);
  EXPECT_EQ(watch.NextBlinkChangeOfShown(3), std::nullopt);
  watch.Note(*vga, 0);
  EXPECT_EQ(watch.Compare(*vga, 0), ScreenChange::None);
  EXPECT_EQ(watch.NextBlinkChangeOfShown(3), 16u);
}

}  // namespace
}  // namespace klv5
