// SPDX-License-Identifier: GPL-2.0-or-later
// PrintCoded, DrawMenu, ShowPage and the Ansi/2 settings on a machine of their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "browser/browser_state.h"
#include "browser/draw_menu.h"
#include "browser/print_coded.h"
#include "browser/show_page.h"
#include "browser/text_mode_settings.h"
#include "content/content_file.h"
#include "content/content_state.h"
#include "content/scratch_buffer.h"
#include "services/installed_state.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tests/support/virtual_pc.h"

namespace klv5 {
namespace {

using test::DumpRow;
using test::VirtualPc;

// Checks the text screen code by reading characters, attributes, the cursor and the clock back
// from a VirtualPc. Each test builds its own machine before it prints or moves the cursor. The
// menu test copies a built menu table straight into the content header, while the page tests read
// a real file through ContentStream. The wipe test lays down a script of waits and snapshots
// beforehand, and ShowPage moves through it as its wipes take their time.
TEST(PrintCoded, ColourCodesSetForegroundAndBackground) {
  VirtualPc pc;
  TextAttribute() = 0x07;
  MoveCursor(1, 1);
  // Code 15 sets the foreground. Code 17 sets background 17 - 16 = 1 and keeps the foreground,
  // hence 0x1F.
  PrintCoded("|15Hi|17!");
  EXPECT_EQ(pc.TextAt(1, 1, 3), "Hi!");
  EXPECT_EQ(pc.AttrAt(1, 1), 0x0F);
  EXPECT_EQ(pc.AttrAt(2, 1), 0x0F);
  EXPECT_EQ(pc.AttrAt(3, 1), 0x1F);
  EXPECT_EQ(TextAttribute(), 0x1F);

  TextAttribute() = 0x07;
  PrintCoded("|99");  // background 83: only its low three bits count
  // 99 - 16 = 83, whose low three bits are 3; the foreground 7 stays.
  EXPECT_EQ(TextAttribute(), 0x37);
  // The machine's cursor column counts from 0 while MoveCursor counts from 1, so three characters
  // from column 1 leave it at 3.
  EXPECT_EQ(pc.vga().cursorColumn, 3);  // nothing printed
}

TEST(PrintCoded, StopsAtTheEndOfItsTextAndAtTheFirstZero) {
  VirtualPc pc;
  MoveCursor(1, 2);
  PrintCoded(std::string_view("ab|1", 4));  // a code cut short by the end of the text
  EXPECT_EQ(pc.TextAt(1, 2, 3), "ab ");
  EXPECT_EQ(pc.vga().cursorColumn, 2);
  // The explicit length carries the text past its zero byte; without it the view would end at "cd"
  // and the stop would go untested.
  PrintCoded(std::string_view("cd\0ef", 5));
  EXPECT_EQ(pc.TextAt(3, 2, 3), "cd ");
  // A label field that lacks its 0 byte ends at the field's end.
  std::array<std::uint8_t, kMenuEntryBytes> raw{};
  std::fill(raw.begin() + entry::kLabelNormal, raw.begin() + entry::kLabelNormal + entry::kLabelBytes, 'L');
  EXPECT_EQ(MenuEntry(raw.data()).LabelNormal(), std::string(40, 'L'));
  // The neighbouring field is still all zero, so its label is empty.
  EXPECT_EQ(MenuEntry(raw.data()).LabelSelected(), "");
}

TEST(DrawMenu, DrawsEntriesUpToTheLastWithTheBarOnTheSelectedRow) {
  VirtualPc pc;
  InstalledState<ContentState> content;
  ContentSource source = test::FixtureContent();
  source.menus[2].entries.clear();
  for (int i = 0; i < 5; ++i) {
    MenuEntrySource e;
    e.labelNormal = "n" + std::to_string(i);
    // Code 14 makes the selected label yellow and the closing 07 returns to grey, so the entries
    // drawn after it are not tinted.
    e.labelSelected = "|14S" + std::to_string(i) + "|07";
    e.column = std::uint8_t(10 + i);
    e.row = std::uint8_t(5 + i);
    source.menus[2].entries.push_back(e);
  }
  const auto bytes = BuildContentFile(source);
  ContentHeader& h = TheContentHeader();
  std::memcpy(h.MenuTable.data(), bytes.data() + kMenuTableOffset, kMenuTableBytes);
  // The index of the last entry is inclusive: with 3, entries 0 to 3 are drawn although the table
  // holds five.
  h.MenuLastEntry[2] = 3;
  // The second argument is a screen row, not an entry index: row 6 is entry 1, as rows start at 5.
  DrawMenu(2, 6);
  EXPECT_EQ(pc.TextAt(10, 5, 2), "n0");
  EXPECT_EQ(pc.TextAt(11, 6, 2), "S1");
  EXPECT_EQ(pc.AttrAt(11, 6), 0x0E);
  EXPECT_EQ(pc.TextAt(12, 7, 2), "n2");
  EXPECT_EQ(pc.AttrAt(12, 7), 0x07);  // the selected label's closing code carried over
  EXPECT_EQ(pc.TextAt(13, 8, 2), "n3");
  EXPECT_EQ(pc.TextAt(14, 9, 2), "  ");  // entry 4 is past the last
}

// Gives each test a content file whose pages are each filled with one character, '1' for the
// first, along with fresh content and browser state. The states are declared before the directory
// and so are still installed when the destructor closes the stream.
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
    // Closing writes out the buffered bytes before the file is opened again for reading.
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
    int ms;
    std::function<bool(int col, int row)> isNew;
  };
  // Columns and rows count from 1. Wipes 4 and 5 change two columns per step, so three steps by 12
  // ms give six new columns, 38 to 43 for wipe 4.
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
  // With 5 ms a column step and 16 ms a row step, 400 is 80 columns or 25 rows, 200 and 205 are 40
  // and 41 steps, and 192 and 208 are 12 and 13.
  const std::array<int, 8> durations = {400, 400, 400, 400, 200, 205, 192, 208};
  std::string script;
  int at = 0;
  for (int w = 0; w < 8; ++w) {
    script += "wait " + std::to_string(samples[std::size_t(w)].ms / 1000.0) + "\nsnap w" + std::to_string(w) + "\n";
    script += "wait " + std::to_string((durations[std::size_t(w)] - samples[std::size_t(w)].ms) / 1000.0) + "\n";
    // Sums the time that the clock must show after the eighth page.
    at += durations[std::size_t(w)];
  }
  script += "wait 10\n";
  VirtualPc pc(script, {}, (dir_ / "dump").string());
  std::filesystem::create_directories(dir_ / "dump");
  // Fills the screen with a character that none of the pages checked here uses, as the old picture
  // for wipe 0.
  std::fill(pc.vga().textMemory.begin(), pc.vga().textMemory.begin() + kPageBytes, 'X');
  ASSERT_EQ(NextWipe(), 0);
  for (int w = 0; w < 8; ++w) {
    // From the second wipe on, the old cells are those of the page shown just before.
    const char before = w == 0 ? 'X' : char('1' + w - 1);
    const char page = char('1' + w);
    // Pages are numbered from 1, so page w + 1 is the one filled with '1' + w.
    ShowPage(std::uint16_t(w + 1));
    // ShowPage returns after its wipe has ended, so the top row is already all new.
    EXPECT_EQ(pc.TextAt(1, 1, 80), std::string(80, page));
    const std::string dump = test::ReadFile(dir_ / "dump" / ("w" + std::to_string(w) + ".txt"));
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        const std::string row = DumpRow(dump, r) + std::string(80, ' ');
        const char expected = samples[std::size_t(w)].isNew(c, r) ? page : before;
        ASSERT_EQ(row[std::size_t(c - 1)], expected) << "wipe " << w << " column " << c << " row " << r;
      }
    }
  }
  EXPECT_EQ(pc.now(), Nanos(at) * kNsPerMs);
  EXPECT_EQ(NextWipe(), 0);  // the ninth call would use wipe 0 again
  ShowPage(9);
  EXPECT_EQ(NextWipe(), 1);
}

TEST_F(PageShowing, AnsiTwoSettingsMakeEightDotCellsBrightBackgroundsAndTheUserFont) {
  VirtualPc pc;
  // LoadFont takes its glyphs from the scratch buffer, so the pattern must be in place before the
  // call.
  for (int i = 0; i < 4096; ++i) ScratchBuffer()[i] = std::uint8_t(i * 7);
  SetEightDotMode();
  BlinkOff();
  LoadFont();
  EXPECT_EQ(pc.vga().DotsPerCell(), 8);
  EXPECT_EQ(pc.vga().miscOutput, 0x63);
  EXPECT_FALSE(pc.vga().BlinkEnabled());
  EXPECT_EQ(pc.vga().Glyph(0x90)[3], std::uint8_t((0x90 * 16 + 3) * 7));
  SelectTextMode(1);
  SelectTextMode(3);
  EXPECT_EQ(pc.vga().DotsPerCell(), 9);
  EXPECT_TRUE(pc.vga().BlinkEnabled());
  // A differing byte shows that the mode change replaced the loaded font.
  EXPECT_NE(pc.vga().Glyph(0x90)[3], std::uint8_t((0x90 * 16 + 3) * 7));
}

}  // namespace
}  // namespace klv5
