// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/headless/headless_script.h"

#include <gtest/gtest.h>

namespace klv5 {
namespace {

using Kind = ScriptAction::Kind;

TEST(HeadlessScript, ParsesEveryActionWithItsTime) {
  std::string error;
  const auto script = ParseHeadlessScript(
      "# a comment line\n"
      "wait 2.5            # seconds\n"
      "key Down*3\n"
      "text 2 A\n"
      "\n"
      "mouse y +8\n"
      "mouse y -16\n"
      "wait 0.5\r\n"
      "mouse left down\n"
      "mouse right up\n"
      "snap menu-1.a\n"
      "key F10",
      &error);
  ASSERT_TRUE(script) << error;
  const auto& a = script->actions;
  ASSERT_EQ(a.size(), 14u);
  EXPECT_EQ(a[0].kind, Kind::Mark);
  EXPECT_EQ(a[0].time, 2500 * kNsPerMs);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(a[i].kind, Kind::Key);
    EXPECT_EQ(a[i].key.scan, 0x50);
    EXPECT_EQ(a[i].time, 2500 * kNsPerMs);
  }
  EXPECT_EQ(a[4].key.ascii, '2');
  EXPECT_EQ(a[5].key.ascii, ' ');
  EXPECT_EQ(a[6].key.ascii, 'A');
  EXPECT_EQ(a[7].kind, Kind::MouseMove);
  EXPECT_EQ(a[7].dy, 8);
  EXPECT_EQ(a[8].dy, -16);
  EXPECT_EQ(a[9].time, 3000 * kNsPerMs);
  EXPECT_EQ(a[10].kind, Kind::MouseButton);
  EXPECT_EQ(a[10].button, 0);
  EXPECT_TRUE(a[10].down);
  EXPECT_EQ(a[11].button, 1);
  EXPECT_FALSE(a[11].down);
  EXPECT_EQ(a[12].kind, Kind::Snap);
  EXPECT_EQ(a[12].name, "menu-1.a");
  EXPECT_EQ(a[13].key.scan, 0x44);
  EXPECT_TRUE(script->TakesSnapshots());
}

TEST(HeadlessScript, TextIsUtf8MappedToCodePage437) {
  std::string error;
  const auto script = ParseHeadlessScript("text ä░#x\n", &error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->actions.size(), 4u);
  EXPECT_EQ(script->actions[0].key.ascii, 0x84);
  EXPECT_EQ(script->actions[1].key.ascii, 0xB0);
  EXPECT_EQ(script->actions[2].key.ascii, '#');  // not a comment inside a word
}

TEST(HeadlessScript, UntilTakesTheRestOfItsLineAndTheCeilingBeforeIt) {
  std::string error;
  const auto script = ParseHeadlessScript(
      "wait 1\n"
      "until  Main menu  \n"
      "ceiling 2.5\n"
      "until ä#x   # a comment\n"
      "wait 0.5\n"
      "key a\n",
      &error);
  ASSERT_TRUE(script) << error;
  const auto& a = script->actions;
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[1].kind, Kind::Until);
  EXPECT_EQ(a[1].name, "Main menu");
  EXPECT_EQ(a[1].time, kNsPerSecond);
  EXPECT_EQ(a[1].ceiling, kDefaultUntilCeiling);
  EXPECT_EQ(a[1].line, 2);
  EXPECT_EQ(a[2].name, "ä#x");
  EXPECT_EQ(a[2].ceiling, 2500 * kNsPerMs);
  // The times after an until go on from its own; the run moves them to when the text shows.
  EXPECT_EQ(a[4].time, 1500 * kNsPerMs);
  EXPECT_FALSE(script->TakesSnapshots());
}

TEST(HeadlessScript, FaultsNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case& c :
       {Case{"key Down\nkey Sideways\n", "2: unknown key"}, Case{"wait -1\n", "1: wait needs seconds"},
        Case{"wait soon\n", "1: wait needs seconds"}, Case{"\n\nkey a*0\n", "3: key repeat"},
        Case{"mouse x 5\n", "1: mouse button must be"}, Case{"mouse y 8q\n", "1: mouse y needs"},
        Case{"mouse left sideways\n", "1: mouse button state"}, Case{"snap ../etc/passwd\n", "1: snap takes one name"},
        Case{"snap\n", "1: snap takes one name"}, Case{"text ☃\n", "1: text has a character"},
        Case{"until\n", "1: until takes the text"}, Case{"until   # nothing left\n", "1: until takes the text"},
        Case{"ceiling 0\n", "1: ceiling needs seconds"}, Case{"ceiling soon\n", "1: ceiling needs seconds"},
        Case{"ceiling\n", "1: ceiling needs seconds"}, Case{"jump 3\n", "1: unknown action 'jump'"}}) {
    std::string error;
    EXPECT_FALSE(ParseHeadlessScript(c.text, &error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
  }
}

}  // namespace
}  // namespace klv5
