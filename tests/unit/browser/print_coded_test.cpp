// SPDX-License-Identifier: GPL-2.0-or-later
// Text with colour codes printed into the text screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "browser/print_coded.h"
#include "content/content_state.h"
#include "tests/support/virtual_pc.h"

namespace klv5 {
namespace {

using test::VirtualPc;

TEST(PrintCoded, ColourCodesSetForegroundAndBackground) {
  VirtualPc pc;
  TextAttribute() = 0x07;
  MoveCursor(1, 1);
  PrintCoded("|15Hi|17!");
  EXPECT_EQ(pc.TextAt(1, 1, 3), "Hi!");
  EXPECT_EQ(pc.AttrAt(1, 1), 0x0F);
  EXPECT_EQ(pc.AttrAt(2, 1), 0x0F);
  EXPECT_EQ(pc.AttrAt(3, 1), 0x1F);
  EXPECT_EQ(TextAttribute(), 0x1F);

  TextAttribute() = 0x07;
  PrintCoded("|99");  // background 83: only its low three bits count
  EXPECT_EQ(TextAttribute(), 0x37);
  EXPECT_EQ(pc.vga().cursorColumn, 3);  // nothing printed
}

TEST(PrintCoded, StopsAtTheEndOfItsTextAndAtTheFirstZero) {
  VirtualPc pc;
  MoveCursor(1, 2);
  PrintCoded(std::string_view("ab|1", 4));  // a code cut short by the end of the text
  EXPECT_EQ(pc.TextAt(1, 2, 3), "ab ");
  EXPECT_EQ(pc.vga().cursorColumn, 2);
  PrintCoded(std::string_view("cd\0ef", 5));
  EXPECT_EQ(pc.TextAt(3, 2, 3), "cd ");
  // A label field that lacks its 0 byte ends at the field's end.
  std::array<std::uint8_t, kMenuEntryBytes> raw{};
  std::fill(raw.begin() + entry::kLabelNormal, raw.begin() + entry::kLabelNormal + entry::kLabelBytes, 'L');
  EXPECT_EQ(MenuEntry(raw.data()).LabelNormal(), std::string(40, 'L'));
  EXPECT_EQ(MenuEntry(raw.data()).LabelSelected(), "");
}

}  // namespace
}  // namespace klv5
