// SPDX-License-Identifier: GPL-2.0-or-later
// The menus, both pagers and saving, in whole headless runs of the reader.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/reader_harness.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

MenuEntrySource Entry(std::uint8_t kind, std::uint8_t target, const std::string& label, std::uint8_t row) {
  MenuEntrySource e;
  e.kind = kind;
  e.target = target;
  e.labelSelected = "|14|17>" + label + "|07|16";
  e.labelNormal = "|07 " + label;
  e.infoLine1 = "|15" + label;
  e.infoLine2 = "|11info two";
  e.column = 30;
  e.row = row;
  return e;
}

// Menu 0 on page 1 (rows 8..13), menu 1 on page 2 (rows 8..13). The runs skip the intro.
ContentSource BrowserContent() {
  ContentSource c = test::FixtureContent();
  c.menus[0].entries = {Entry(0, 0, "Framed 100", 8), Entry(2, 1, "Full 26", 9),   Entry(1, 1, "Sub", 10),
                        Entry(3, 0, "Inert", 11),     Entry(2, 2, "Full 100", 12), Entry(0, 0, "Last", 13)};
  c.menus[1].entries = {Entry(0, 3, "Long 1100", 8),     Entry(1, 1, "Self", 9),        Entry(2, 4, "Full 1000", 10),
                        Entry(0, 5, "Short framed", 11), Entry(2, 6, "Short full", 12), Entry(3, 0, "Last", 13)};
  c.articles = {test::ArticleLines(100, "a0"),  test::ArticleLines(26, "a1"),   test::ArticleLines(100, "a2"),
                test::ArticleLines(1100, "a3"), test::ArticleLines(1000, "a4"), test::ArticleLines(5, "a5"),
                test::ArticleLines(5, "a6")};
  return c;
}

std::string MenuStart() { return "until MAIN MENU\n"; }
std::string Line(const std::string& tag, int n) { return tag + " line " + std::to_string(n); }

class Browser : public ::testing::Test {
 protected:
  Browser() : h_(KLV5_READER, "browser") { h_.WriteFixture(BrowserContent()); }
  // Runs a session that ends with enough Esc to leave every level.
  void Session(const std::string& body) {
    result_ = h_.Run(MenuStart() + body + "key Esc*6\nwait 5\n", {"/novga"});
    ASSERT_EQ(result_.exitCode, 0) << result_.err;
  }
  // The selected entry's row on a menu snapshot: the bar's '>'.
  int SelectedRow(const std::string& snap) {
    for (int r = 8; r <= 13; ++r) {
      if (h_.Row(snap, r).find(">") != std::string::npos) return r;
    }
    return 0;
  }
  test::ReaderHarness h_;
  test::ProcessResult result_;
};

TEST_F(Browser, BarStopsAtTheFirstAndTheLastSelectableEntry) {
  Session("snap first\nkey Up\nwait 0.1\nsnap up\nkey Down*9\nwait 0.1\nsnap down\n");
  EXPECT_EQ(SelectedRow("first"), 8);
  EXPECT_EQ(h_.Dump("up"), h_.Dump("first"));
  EXPECT_EQ(SelectedRow("down"), 12);  // entry 5 on row 13 is drawn but never selected
  EXPECT_NE(h_.Row("down", 13).find(" Last"), std::string::npos);
}

TEST_F(Browser, InertEntryDoesNothing) {
  Session(
      "key Down*3\nwait 0.1\nsnap before\nkey Enter\nwait 1\nsnap after\nmouse left down\nwait 0.2\nmouse left "
      "up\nwait 1\nsnap clicked\n");
  EXPECT_EQ(SelectedRow("before"), 11);
  EXPECT_EQ(h_.Dump("after"), h_.Dump("before"));
  EXPECT_EQ(h_.Dump("clicked"), h_.Dump("before"));
}

TEST_F(Browser, SubmenusNestAndEscReturnsWithTheBarOnTheirEntry) {
  Session(
      "key Down*2\nkey Enter\nuntil MORE ARTICLES\nsnap sub\n"
      "key Down\nkey Enter\nwait 0.6\nsnap self\n"  // an entry that opens its own menu again
      "key Esc\nwait 0.6\nsnap back1\n"
      "key Esc\nuntil MAIN MENU\nsnap back0\n");
  EXPECT_NE(h_.Row("sub", 2).find("MORE ARTICLES"), std::string::npos);
  EXPECT_EQ(SelectedRow("sub"), 8);
  EXPECT_EQ(SelectedRow("self"), 8);  // a new level starts on its first entry
  EXPECT_NE(h_.Row("back1", 2).find("MORE ARTICLES"), std::string::npos);
  EXPECT_EQ(SelectedRow("back1"), 9);  // the level above, bar on "Self"
  EXPECT_NE(h_.Row("back0", 2).find("MAIN MENU"), std::string::npos);
  EXPECT_EQ(SelectedRow("back0"), 10);
}

TEST_F(Browser, RightButtonLeavesOneLevelAndLeavingMenuZeroEnds) {
  const auto r = h_.Run(MenuStart() +
                            "key Down*2\nkey Enter\nuntil MORE ARTICLES\n"
                            "mouse right down\nwait 0.01\nmouse right up\nuntil MAIN MENU\nsnap back\n"
                            "mouse right down\nwait 0.01\nmouse right up\nwait 3\n",
                        {"/novga"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(h_.Row("back", 2).find("MAIN MENU"), std::string::npos);
  EXPECT_NE(h_.Row("exit", 2).find("SEE YOU SOON"), std::string::npos);
}

TEST_F(Browser, MouseMovementStepsOneEntryHoweverFar) {
  Session("mouse y +80\nwait 0.1\nsnap down\nmouse y -8\nwait 0.1\nsnap up\nmouse y -1\nwait 0.1\nsnap same\n");
  EXPECT_EQ(SelectedRow("down"), 9);
  EXPECT_EQ(SelectedRow("up"), 8);
  EXPECT_EQ(SelectedRow("same"), 8);  // within the same 8-unit cell: no movement reported
}

TEST_F(Browser, HeldLeftButtonActivatesAgainOnEveryPass) {
  // The full-screen pager ignores the mouse; back in the menu the held button opens it again.
  Session(
      "key Down\nmouse left down\nuntil a1 line 0\nsnap open\nkey Esc\nwait 0.9\nsnap again\nmouse left up\nkey "
      "Esc\nwait 0.9\nsnap menu\n");
  EXPECT_EQ(h_.Row("open", 1), Line("a1", 0));
  EXPECT_EQ(h_.Row("again", 1), Line("a1", 0));
  EXPECT_EQ(SelectedRow("menu"), 9);
}

TEST_F(Browser, AClickShorterThanAFrameOpensTheEntryOnce) {
  // Press and release at one instant: the menu still sees the press (after asking for the
  // right button first), and the pager it opens does not see it again.
  Session(
      "mouse left down\nmouse left up\nuntil a0 line 1\nsnap open\n"
      "mouse left down\nmouse left up\nuntil MAIN MENU\nsnap back\n");
  EXPECT_EQ(h_.Row("open", 10), Line("a0", 1));
  EXPECT_NE(h_.Row("back", 2).find("MAIN MENU"), std::string::npos);
  EXPECT_EQ(SelectedRow("back"), 8);
}

TEST_F(Browser, StatusPageShowsTheFlagsAndItsKeyIsSwallowed) {
  Session(
      "key F1\nwait 0.6\nsnap plain\nkey Down\nwait 0.6\nsnap back\nkey d\nkey a\nkey F1\nwait 0.6\nsnap flags\n"
      "key Enter\nwait 0.6\nkey d\nkey a\nkey F1\nwait 0.6\nsnap off\nkey Esc\nwait 0.6\n");
  EXPECT_EQ(h_.Text("plain", 26, 21, 6), "Ansi  ");
  EXPECT_EQ(h_.Text("plain", 20, 22, 3), "off");
  EXPECT_EQ(h_.Attribute("plain", 26, 21), 0x0F);
  EXPECT_EQ(SelectedRow("back"), 8);  // the arrow that closed the page did nothing more
  EXPECT_EQ(h_.Text("flags", 26, 21, 6), "Ansi/2");
  EXPECT_EQ(h_.Text("flags", 20, 22, 3), "on ");
  EXPECT_EQ(h_.Text("off", 26, 21, 6), "Ansi  ");
  EXPECT_EQ(h_.Text("off", 20, 22, 3), "off");
}

TEST_F(Browser, FramedPagerOpensWithItsWindowAndFrame) {
  Session("key Enter\nuntil a0 line 1\nsnap open\nkey Up\nwait 0.1\nsnap up\n");
  const std::string line0 = Line("a0", 0);
  EXPECT_EQ(h_.Text("open", 1, 9, 38), line0 + std::string(38 - line0.size(), ' '));
  EXPECT_EQ(h_.Text("open", 56, 9, 8), "info two");
  EXPECT_EQ(h_.Text("open", 56, 8, 10), "Framed 100");
  for (int r = 10; r <= 24; ++r) EXPECT_EQ(h_.Row("open", r), Line("a0", r - 9));
  EXPECT_EQ(h_.Text("open", 1, 25, 80), "\xC8" + std::string(78, '\xCD') + "\xBC");  // the frame's row
  // Up at the first line keeps it there but redraws: the bar and the number appear.
  EXPECT_EQ(h_.Row("up", 10), Line("a0", 1));
  EXPECT_EQ(h_.Text("up", 5, 25, 19), "\xDB" + std::string(18, ' '));
  EXPECT_EQ(h_.Attribute("up", 5, 25), 0x71);
  EXPECT_EQ(h_.Text("up", 36, 25, 3), "  1");
}

TEST_F(Browser, FramedPagerMovesAndDrawsItsBarAndNumber) {
  Session(
      "key Enter\nuntil a0 line 1\nkey PgDn\nwait 0.1\nsnap pgdn\nkey End\nwait 0.1\nsnap end\n"
      "key Home\nkey Down*8\nwait 0.1\nsnap nine\nkey Down\nwait 0.1\nsnap ten\n");
  // PgDn from line 1: the line that was on row 24 (15) is on row 10, row 9 shows line 14.
  EXPECT_EQ(h_.Row("pgdn", 10), Line("a0", 15));
  EXPECT_EQ(h_.Text("pgdn", 1, 9, 10), Line("a0", 14));
  EXPECT_EQ(h_.Text("pgdn", 36, 25, 3), " 15");
  // End: cur = total - 15 = 84; rows 10 to 24 show lines 84 to 98; the bar is full.
  EXPECT_EQ(h_.Row("end", 10), Line("a0", 84));
  EXPECT_EQ(h_.Row("end", 24), Line("a0", 98));
  EXPECT_EQ(h_.Text("end", 5, 25, 19), std::string(19, '\xDB'));
  EXPECT_EQ(h_.Attribute("end", 23, 25), 0x71);
  EXPECT_EQ(h_.Text("end", 36, 25, 3), " 84");
  // The number is right-aligned on column 38.
  EXPECT_EQ(h_.Text("nine", 36, 25, 3), "  9");
  EXPECT_EQ(h_.Text("ten", 36, 25, 3), " 10");
  // 9 / 84 of the way: 9 * 18 / 84 = 1, so two filled cells.
  EXPECT_EQ(h_.Text("nine", 5, 25, 3), "\xDB\xDB ");
}

TEST_F(Browser, FramedPagerDebugLinesAndBlockSwitches) {
  // In the 1100-line article: line 385 is in block 1; 386 needs block 2; back to 385 needs
  // block 1 again (row 9 shows line 384, which block 2 lacks); End shows a four-digit number.
  Session(
      "key d\nkey Enter\nuntil (DEBUG MODE) total lines: 99\nsnap debug\nkey Esc\nuntil MAIN MENU\n"
      "key Down*2\nkey Enter\nuntil MORE ARTICLES\nkey Enter\nuntil a3 line 1\nkey PgDn*14\nwait 0.1\nkey "
      "PgDn*13\nwait 0.1\nkey Down*6\nwait 0.2\nsnap at385\n"
      "key Down\nwait 0.1\nsnap at386\nkey Up\nwait 0.1\nsnap back385\nkey End\nwait 0.1\nsnap end\n");
  EXPECT_EQ(h_.Text("debug", 1, 1, 68), "(DEBUG MODE) total lines: 99 starting byte: 49185 ending byte: 65185");
  EXPECT_EQ(h_.Attribute("debug", 1, 1), 0x10);
  EXPECT_EQ(h_.Text("debug", 1, 3, 53), "current block : 1 current line : 1 screen lines : 15\xB0");
  EXPECT_EQ(h_.Attribute("debug", 1, 3), 0xF0);
  EXPECT_EQ(h_.Text("at385", 1, 3, 36), "current block : 1 current line : 385");
  EXPECT_EQ(h_.Row("at385", 24), Line("a3", 399));
  EXPECT_EQ(h_.Text("at386", 1, 3, 36), "current block : 2 current line : 386");
  EXPECT_EQ(h_.Row("at386", 10), Line("a3", 386));
  EXPECT_EQ(h_.Row("at386", 24), Line("a3", 400));
  EXPECT_EQ(h_.Text("back385", 1, 3, 36), "current block : 1 current line : 385");
  EXPECT_EQ(h_.Text("back385", 1, 9, 11), Line("a3", 384));
  EXPECT_EQ(h_.Text("end", 35, 25, 4), "1084");
  EXPECT_EQ(h_.Row("end", 24), Line("a3", 1098));
  EXPECT_EQ(h_.Text("end", 1, 3, 17), "current block : 3");
}

TEST_F(Browser, AnsiTwoStyleUsesItsFontFramePageAndBar) {
  Session(
      "key a\nkey Enter\nuntil ANSI/2 FRAME\nsnap ansi2\nkey Down\nwait 0.1\nsnap bar\nkey a\nuntil ARTICLE "
      "FRAME\nsnap normal\n"
      "key a\nuntil ANSI/2 FRAME\nkey Esc\nuntil MAIN MENU\nsnap menu\n");
  EXPECT_NE(h_.Row("ansi2", 2).find("ANSI/2 FRAME"), std::string::npos);
  EXPECT_EQ(h_.Frame("ansi2").width, 640);
  EXPECT_EQ(h_.Row("ansi2", 10), Line("a0", 1));
  // cur 2 of 84: 2 * 47 / 84 = 1, so two filled cells of 90h, then 46 of 91h.
  EXPECT_EQ(h_.Text("bar", 7, 25, 48), std::string(2, '\x90') + std::string(46, '\x91'));
  EXPECT_EQ(h_.Attribute("bar", 7, 25), 0x7F);
  EXPECT_EQ(h_.Text("bar", 70, 25, 3), "  2");
  // The font of the content file's tail drew those cells: its glyphs are all 5Ah lines.
  const FrameImage bar = h_.Frame("bar");
  EXPECT_EQ(bar.At(6 * 8 + 1, 24 * 16 + 3), bar.At(6 * 8 + 3, 24 * 16 + 3));  // 0101 1010: bits 1, 3 on
  EXPECT_NE(bar.At(6 * 8 + 0, 24 * 16 + 3), bar.At(6 * 8 + 1, 24 * 16 + 3));  // bit 0 off
  EXPECT_NE(h_.Row("normal", 2).find("ARTICLE FRAME"), std::string::npos);
  EXPECT_EQ(h_.Frame("normal").width, 720);
  EXPECT_EQ(h_.Row("normal", 10), Line("a0", 2));  // the same lines in the window
  EXPECT_EQ(h_.Frame("menu").width, 720);          // leaving resets the text mode
}

TEST_F(Browser, EitherMouseButtonLeavesThePager) {
  Session(
      "key Enter\nuntil a0 line 1\nmouse right down\nwait 0.05\nmouse right up\nuntil MAIN MENU\nsnap right\n"
      "key Enter\nuntil a0 line 1\nmouse y +8\nwait 0.1\nsnap moved\nmouse left down\nwait 0.05\nmouse left up\nuntil "
      "MAIN MENU\nsnap left\n");
  EXPECT_NE(h_.Row("right", 2).find("MAIN MENU"), std::string::npos);
  EXPECT_EQ(h_.Row("moved", 10), Line("a0", 2));  // moving the mouse down scrolls a line
  EXPECT_NE(h_.Row("left", 2).find("MAIN MENU"), std::string::npos);
}

TEST_F(Browser, FullScreenPagerShowsTwentyFiveLinesAndMovesByKeys) {
  Session(
      "key Down\nkey Enter\nuntil a1 line 0\nsnap full26\nkey Down\nwait 0.1\nsnap down26\nkey Esc\nuntil MAIN MENU\n"
      "key Down*3\nkey Enter\nuntil a2 line 0\nkey End\nwait 0.1\nsnap end\nkey Home\nkey PgDn\nwait 0.1\nsnap pgdn\n");
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(h_.Row("full26", r), Line("a1", r - 1));
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(h_.Row("down26", r), h_.Row("full26", r));  // no key moves it
  EXPECT_EQ(h_.Row("end", 1), Line("a2", 74));
  EXPECT_EQ(h_.Row("end", 25), Line("a2", 98));
  EXPECT_EQ(h_.Row("pgdn", 1), Line("a2", 24));
}

TEST_F(Browser, FullScreenPagerBlocksAndDebugTexts) {
  Session(
      "key d\nkey Down*2\nkey Enter\nuntil MORE ARTICLES\nkey Down*2\nkey Enter\nuntil (DEBUG MODE) total lines: "
      "999\nsnap open\n"
      "key PgDn*15\nwait 0.1\nkey Down*15\nwait 0.2\nsnap at375\nkey Down\nwait 0.1\nsnap at376\nkey Up*2\nwait "
      "0.1\nsnap at374\n");
  // Article 4 follows records of 100, 26, 100 and 1100 lines: it starts at 49185 + 1326 * 160.
  EXPECT_EQ(h_.Text("open", 1, 1, 71), "(DEBUG MODE) total lines: 999 starting byte: 261345 ending byte: 421345");
  EXPECT_EQ(h_.Text("open", 1, 2, 9), Line("a4", 1));  // no block text before the first key
  const std::string block1 = "current block : 1 current line : 375 screen lines : 25 t1: 64000 t2: 4000";
  EXPECT_EQ(h_.Text("at375", 1, 2, int(block1.size())), block1);
  EXPECT_EQ(h_.Row("at375", 1), Line("a4", 375));
  EXPECT_EQ(h_.Text("at376", 1, 2, 36), "current block : 2 current line : 376");
  EXPECT_EQ(h_.Text("at376", 37, 2, 38), " screen lines : 25 t1: 128000 t2: 8000");
  EXPECT_EQ(h_.Row("at376", 25), Line("a4", 400));
  EXPECT_EQ(h_.Text("at374", 1, 2, 36), "current block : 1 current line : 374");
  EXPECT_EQ(h_.Row("at374", 1), Line("a4", 374));
}

// Records of more lines than a 16-bit count holds: both pagers show them, and End reaches the
// last line.
TEST(BrowserLongArticles, PagersCountLinesPast32767) {
  constexpr int kLines = 70000;  // past 32767 and 65535
  ContentSource c = test::FixtureContent();
  c.menus[0].entries = {Entry(0, 0, "Framed 70000", 8), Entry(2, 1, "Full 70000", 9), Entry(3, 0, "Last", 10)};
  c.articles = {test::ArticleLines(kLines, "f"), test::ArticleLines(kLines, "s")};
  test::ReaderHarness h(KLV5_READER, "long");
  h.WriteFixture(c);
  const auto r =
      h.Run(MenuStart() +
                "key Enter\nuntil f line 1\nsnap framed\nkey End\nwait 0.1\nsnap framed-end\n"
                "key Esc\nuntil MAIN MENU\nkey Down\nkey Enter\nuntil s line 0\nkey End\nwait 0.1\nsnap full-end\n"
                "key PgUp\nwait 0.1\nsnap full-pgup\nkey Esc*3\nwait 5\n",
            {"/novga"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(h.Row("framed", 10), Line("f", 1));
  // End: the window's first line is total - 15 = 69984, its last the record's last shown line.
  EXPECT_EQ(h.Row("framed-end", 10), Line("f", kLines - 16));
  EXPECT_EQ(h.Row("framed-end", 24), Line("f", kLines - 2));
  EXPECT_EQ(h.Text("framed-end", 5, 25, 19), std::string(19, '\xDB'));
  // Line 69985 within the four columns the number has, right-aligned on column 38; the frame
  // page's cells on either side as they were.
  EXPECT_EQ(h.Text("framed-end", 36, 25, 3), "69k");
  EXPECT_EQ(h.Text("framed-end", 35, 25, 1), h.Text("framed", 35, 25, 1));
  EXPECT_EQ(h.Text("framed-end", 39, 25, 42), h.Text("framed", 39, 25, 42));
  EXPECT_EQ(h.Row("full-end", 1), Line("s", kLines - 26));
  EXPECT_EQ(h.Row("full-end", 25), Line("s", kLines - 2));
  EXPECT_EQ(h.Row("full-pgup", 1), Line("s", kLines - 50));
}

TEST_F(Browser, ArticlesShorterThanAWindowAreShownSafely) {
  // Five-line records: lines 0 to 3 show, the rest is blank, the bar is full, keys stay put.
  Session(
      "key Down*2\nkey Enter\nuntil MORE ARTICLES\nkey Down*3\nkey Enter\nuntil a5 line 0\nkey End\nkey PgDn\nwait "
      "0.1\nsnap framed\n"
      "key Esc\nuntil MORE ARTICLES\nkey Down\nkey Enter\nuntil a6 line 0\nkey End\nwait 0.1\nsnap full\n");
  EXPECT_EQ(h_.Text("framed", 1, 9, 9), Line("a5", 0));
  EXPECT_EQ(h_.Row("framed", 10), Line("a5", 1));
  EXPECT_EQ(h_.Row("framed", 12), Line("a5", 3));
  EXPECT_EQ(h_.Row("framed", 13), "");
  EXPECT_EQ(h_.Attribute("framed", 1, 13), 0x00);
  EXPECT_EQ(h_.Text("framed", 5, 25, 19), std::string(19, '\xDB'));
  EXPECT_EQ(h_.Text("framed", 36, 25, 3), "  1");
  EXPECT_EQ(h_.Row("full", 1), Line("a6", 0));
  EXPECT_EQ(h_.Row("full", 4), Line("a6", 3));
  EXPECT_EQ(h_.Row("full", 5), "");
}

TEST_F(Browser, SavingFromBothPagers) {
  Session(
      "key Enter\nuntil a0 line 1\nkey s\nwait 0.1\nsnap box\nkey Down\nwait 0.1\nsnap redrawn\nkey Esc\nuntil MAIN "
      "MENU\n"
      "key Down\nkey Enter\nuntil a1 line 0\nkey S\nwait 0.1\nsnap fullbox\nkey Up\nwait 0.1\nsnap fullredrawn\n");
  EXPECT_EQ(h_.Text("box", 21, 13, 30), "  Article Saved (klvsave0.bin)");
  EXPECT_NE(h_.Text("redrawn", 21, 13, 30), "  Article Saved (klvsave0.bin)");
  EXPECT_EQ(h_.Text("fullbox", 21, 13, 30), "  Article Saved (klvsave1.bin)");
  EXPECT_EQ(h_.Row("fullredrawn", 13), Line("a1", 12));
  EXPECT_EQ(fs::file_size(h_.dir() / "klvsave0.bin"), 100u * 160u);
  EXPECT_EQ(fs::file_size(h_.dir() / "klvsave1.bin"), 26u * 160u);
}

TEST_F(Browser, AWholeSessionEndsInOrder) {
  Session(
      "key Down\nkey Enter\nwait 0.6\nkey PgDn\nkey s\nkey Esc\nwait 0.6\nkey Up\nkey a\nkey Enter\nwait 0.6\n"
      "key End\nkey a\nwait 0.6\nkey Esc\nwait 0.6\nkey Down*2\nkey Enter\nwait 0.6\nkey Enter\nwait 0.6\nkey End\n"
      "wait 0.1\nkey Esc\nwait 0.6\nkey Esc\nwait 0.6\n");
  EXPECT_NE(h_.Row("exit", 2).find("SEE YOU SOON"), std::string::npos);
  EXPECT_FALSE(fs::exists(h_.dir() / "klv5.tmp"));
  EXPECT_TRUE(fs::exists(h_.dir() / "klvsave0.bin"));
  EXPECT_EQ(result_.out, "");
}

}  // namespace
}  // namespace klv5
