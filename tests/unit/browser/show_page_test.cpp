// SPDX-License-Identifier: GPL-2.0-or-later
// A page shown with its wipe, in the standard and the Ansi/2 style.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "browser/browser_state.h"
#include "browser/show_page.h"
#include "browser/text_mode_settings.h"
#include "content/content_state.h"
#include "services/installed_state.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tests/support/virtual_pc.h"

namespace klv5 {
namespace {

using test::DumpRow;
using test::VirtualPc;

// Shows pages on a virtual PC, compares the screen part-way through every kind of wipe, and checks
// the Ansi/2 text mode settings. The fixture fills each page of a content file with a character of
// its own, so that a cell tells which page it came from, and opens the file as ContentStream. The
// wipe test writes its whole time line as a script first; ShowPage then uses up the waits while
// the snapshots are taken. The rotation of wipes is shared state, which a freshly installed
// BrowserState starts at 0.
class PageShowing : public ::testing::Test {
 protected:
  PageShowing() : dir_("showpage") {
    ContentSource source = test::FixtureContent();
    for (int p = 0; p < kPageCount; ++p) {
      source.pages[std::size_t(p)].assign(kPageBytes, 0);
      for (std::size_t i = 0; i < kPageBytes; i += 2) {
        source.pages[std::size_t(p)][i] = std::uint8_t('1' + p);
        source.pages[std::size_t(p)][i + 1] = 0x07;
      }
    }
    const auto bytes = BuildContentFile(source);
    const auto path = dir_ / "klv5.tmp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    ContentStream() = std::fopen(path.c_str(), "rb");
  }
  ~PageShowing() override {
    std::fclose(ContentStream());
    ContentStream() = nullptr;
  }
  InstalledState<ContentState> content_;
  InstalledState<BrowserState> browser_;
  test::TempDir dir_;
};

TEST_F(PageShowing, EightWipesInRotationSplitTheScreenAsTheyGo) {
  // Each wipe is sampled part-way: a time into it, and the pattern of new (page) and old cells.
  struct Sample {
    // Milliseconds from the start of this wipe, not of the script.
    int ms;
    std::function<bool(int col, int row)> isNew;
  };
  // The patterns fit one step every 5 ms for columns and every 16 ms for rows, the first at once.
  // At 12 ms the steps at 0, 5 and 10 are done, giving three columns; at 40 ms those at 0, 16 and
  // 32, giving three rows.
  const std::vector<Sample> samples = {
      {12, [](int c, int) { return c <= 3; }},              // 0: columns 1..3
      {12, [](int c, int) { return c >= 78; }},             // 1: columns 80..78
      {40, [](int, int r) { return r <= 3; }},              // 2: rows 1..3
      {40, [](int, int r) { return r >= 23; }},             // 3: rows 25..23
      {12, [](int c, int) { return c >= 38 && c <= 43; }},  // 4: from the middle out
      {12, [](int c, int) { return c <= 3 || c >= 78; }},   // 5: from the edges in
      {191, [](int, int r) { return r <= 24; }},            // 6: row 25 waits
      {40, [](int, int r) { return r <= 3 || r >= 23; }},   // 7: rows from both edges
  };
  const std::array<int, 8> durations = {400, 400, 400, 400, 200, 205, 192, 208};
  std::string script;
  int at = 0;
  for (int w = 0; w < 8; ++w) {
    script += "wait " + std::to_string(samples[std::size_t(w)].ms / 1000.0) + "\nsnap w" + std::to_string(w) + "\n";
    // The rest of the wipe, 400 - 12 = 388 ms for wipe 0, so that the next sample is timed from
    // the next wipe's start.
    script += "wait " + std::to_string((durations[std::size_t(w)] - samples[std::size_t(w)].ms) / 1000.0) + "\n";
    at += durations[std::size_t(w)];
  }
  // Time for the ninth page, which is shown after the waits above are used up.
  script += "wait 10\n";
  VirtualPc pc(script, {}, (dir_ / "dump").string());
  std::filesystem::create_directories(dir_ / "dump");
  std::fill(pc.vga().textMemory.begin(), pc.vga().textMemory.begin() + kPageBytes, 'X');
  ASSERT_EQ(NextWipe(), 0);
  for (int w = 0; w < 8; ++w) {
    const char before = w == 0 ? 'X' : char('1' + w - 1);
    const char page = char('1' + w);
    ShowPage(std::uint16_t(w + 1));
    EXPECT_EQ(pc.TextAt(1, 1, 80), std::string(80, page));
    const std::string dump = test::ReadFile(dir_ / "dump" / ("w" + std::to_string(w) + ".txt"));
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        // The dump's rows lack their trailing blanks; the padding keeps every column index in
        // range.
        const std::string row = DumpRow(dump, r) + std::string(80, ' ');
        const char expected = samples[std::size_t(w)].isNew(c, r) ? page : before;
        ASSERT_EQ(row[std::size_t(c - 1)], expected) << "wipe " << w << " column " << c << " row " << r;
      }
    }
  }
  // The eight durations add up to 2405 ms, so a page may take no time beyond its wipe.
  EXPECT_EQ(pc.now(), Nanos(at) * kNsPerMs);
  EXPECT_EQ(NextWipe(), 0);  // the ninth call would use wipe 0 again
  ShowPage(9);
  EXPECT_EQ(NextWipe(), 1);
}

TEST_F(PageShowing, AnsiTwoSettingsMakeEightDotCellsBrightBackgroundsAndTheUserFont) {
  VirtualPc pc;
  // 256 glyphs of 16 bytes fill the 4096 bytes. Row 3 of glyph 0x90 is byte 2307, which holds 2307
  // * 7 cut to a byte, 0x15.
  for (int i = 0; i < 4096; ++i) ScratchBuffer()[i] = std::uint8_t(i * 7);
  SetEightDotMode();
  BlinkOff();
  LoadFont();
  EXPECT_EQ(pc.vga().DotsPerCell(), 8);
  EXPECT_EQ(pc.vga().miscOutput, 0x63);
  EXPECT_FALSE(pc.vga().BlinkEnabled());
  EXPECT_EQ(pc.vga().Glyph(0x90)[3], std::uint8_t((0x90 * 16 + 3) * 7));
  // Setting the mode anew must undo all three settings: the cell width, the blink bit and the
  // font.
  SelectTextMode(1);
  SelectTextMode(3);
  EXPECT_EQ(pc.vga().DotsPerCell(), 9);
  EXPECT_TRUE(pc.vga().BlinkEnabled());
  EXPECT_NE(pc.vga().Glyph(0x90)[3], std::uint8_t((0x90 * 16 + 3) * 7));
}

}  // namespace
}  // namespace klv5
