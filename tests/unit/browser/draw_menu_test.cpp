// SPDX-License-Identifier: GPL-2.0-or-later
// A menu drawn on its page: the entries and the bar.
#include <gtest/gtest.h>

#include <cstring>

#include "browser/draw_menu.h"
#include "content/content_state.h"
#include "services/installed_state.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/virtual_pc.h"

namespace klv5 {
namespace {

using test::VirtualPc;

TEST(DrawMenu, DrawsEntriesUpToTheLastWithTheBarOnTheSelectedRow) {
  VirtualPc pc;
  InstalledState<ContentState> content;
  ContentSource source = test::FixtureContent();
  source.menus[2].entries.clear();
  for (int i = 0; i < 5; ++i) {
    MenuEntrySource e;
    e.labelNormal = "n" + std::to_string(i);
    e.labelSelected = "|14S" + std::to_string(i) + "|07";
    e.column = std::uint8_t(10 + i);
    e.row = std::uint8_t(5 + i);
    source.menus[2].entries.push_back(e);
  }
  const auto bytes = BuildContentFile(source);
  ContentHeader& h = TheContentHeader();
  std::memcpy(h.MenuTable.data(), bytes.data() + kMenuTableOffset, kMenuTableBytes);
  h.MenuLastEntry[2] = 3;
  DrawMenu(2, 6);
  EXPECT_EQ(pc.TextAt(10, 5, 2), "n0");
  EXPECT_EQ(pc.TextAt(11, 6, 2), "S1");
  EXPECT_EQ(pc.AttrAt(11, 6), 0x0E);
  EXPECT_EQ(pc.TextAt(12, 7, 2), "n2");
  EXPECT_EQ(pc.AttrAt(12, 7), 0x07);  // the selected label's closing code carried over
  EXPECT_EQ(pc.TextAt(13, 8, 2), "n3");
  EXPECT_EQ(pc.TextAt(14, 9, 2), "  ");  // entry 4 is past the last
}

}  // namespace
}  // namespace klv5
