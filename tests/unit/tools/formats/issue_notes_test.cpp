// SPDX-License-Identifier: GPL-2.0-or-later
// The notes kept after the names in the content file's unread menu slots: they come back as
// written, leave the names and every slot the reader reads alone, and are refused whole when
// they do not fit.
#include "tools/formats/issue_notes.h"

#include <gtest/gtest.h>

#include "content/content_layout.h"
#include "tools/assemble/content_builder.h"
#include "tools/formats/issue_names.h"

namespace klv5 {
namespace {

// One menu of two entries: every other slot of the menu table is unread.
ContentSource OneMenu() {
  ContentSource s;
  s.menus[0].page = 1;
  s.menus[0].entries = {{kKindFramedArticle, 0, "", "", "First", "First", 2, 3},
                        {kKindInert, 0, "", "", "Title", "Title", 2, 4}};
  s.articles = {std::vector<std::uint8_t>(160 * 20, 0x20)};
  s.ansi2Font.assign(4096, 0);
  return s;
}

IssueNames Names() {
  IssueNames names;
  names.menus = {"main"};
  names.articles = {"first"};
  names.pages = {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"};
  names.music = "song";
  return names;
}

IssueNotes SomeNotes() {
  IssueNotes notes;
  notes.pages[0] = {"The main menu: a harbour at night", "Harbour", "kelvarro"};
  notes.pages[8] = {"", "", "only an author"};
  notes.headings = {std::vector<int>{3, 17}, std::nullopt, std::vector<int>{}};
  return notes;
}

TEST(IssueNotes, ComeBackAsWrittenAfterTheNamesAndTouchNothingTheReaderReads) {
  std::vector<std::uint8_t> content = BuildContentFile(OneMenu());
  ASSERT_TRUE(StoreIssueNames(content, Names()));
  const std::vector<std::uint8_t> before = content;
  ASSERT_TRUE(StoreIssueNotes(content, SomeNotes()));
  EXPECT_EQ(ReadIssueNotes(content), SomeNotes());
  ASSERT_TRUE(ReadIssueNames(content));
  EXPECT_EQ(ReadIssueNames(content)->articles, Names().articles);
  // Only bytes of the unread slots changed.
  std::vector<bool> unread(content.size(), false);
  for (const auto& [at, length] : UnreadMenuSlots(content))
    for (std::size_t i = 0; i < length; ++i) unread[at + i] = true;
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (!unread[i]) { ASSERT_EQ(content[i], before[i]) << "offset " << i; }
  }
  EXPECT_NE(content, before);
}

TEST(IssueNotes, AreRefusedWholeWhereTheyCannotStand) {
  const std::vector<std::uint8_t> built = BuildContentFile(OneMenu());
  {
    // No names to follow: an issue from elsewhere keeps its slots as they are.
    std::vector<std::uint8_t> content = built;
    EXPECT_FALSE(StoreIssueNotes(content, SomeNotes()));
    EXPECT_EQ(content, built);
    EXPECT_FALSE(ReadIssueNotes(content));
  }
  std::vector<std::uint8_t> named = built;
  ASSERT_TRUE(StoreIssueNames(named, Names()));
  struct Case {
    const char* what;
    IssueNotes notes;
  };
  IssueNotes tooLong, zeroByte, badRow, empty;
  tooLong.pages[0].label.assign(20000, 'x');  // more than the unread slots hold
  zeroByte.pages[1].title = std::string("a\0b", 3);
  badRow.headings = {std::vector<int>{0}};
  for (const Case& c :
       {Case{"too long", tooLong}, Case{"a 0 byte", zeroByte}, Case{"row 0", badRow}, Case{"nothing to say", empty}}) {
    std::vector<std::uint8_t> content = named;
    EXPECT_FALSE(StoreIssueNotes(content, c.notes)) << c.what;
    EXPECT_EQ(content, named) << c.what;
    EXPECT_FALSE(ReadIssueNotes(content)) << c.what;
  }
}

TEST(IssueNotes, ABlockCutShortOrRunningOnIsNotTaken) {
  std::vector<std::uint8_t> content = BuildContentFile(OneMenu());
  ASSERT_TRUE(StoreIssueNames(content, Names()));
  ASSERT_TRUE(StoreIssueNotes(content, SomeNotes()));
  // The block's length field is the two bytes after its 8-byte mark.
  const auto slots = UnreadMenuSlots(content);
  std::vector<std::size_t> places;
  for (const auto& [at, length] : slots)
    for (std::size_t i = 0; i < length; ++i) places.push_back(at + i);
  const std::size_t lead = StoredNamesBytes(content);
  const std::size_t size = content[places[lead + 8]] | std::size_t(content[places[lead + 9]]) << 8;
  for (int delta : {-1, +1}) {
    std::vector<std::uint8_t> damaged = content;
    const std::size_t wrong = size + std::size_t(delta);
    damaged[places[lead + 8]] = std::uint8_t(wrong);
    damaged[places[lead + 9]] = std::uint8_t(wrong >> 8);
    EXPECT_FALSE(ReadIssueNotes(damaged)) << delta;
  }
}

}  // namespace
}  // namespace klv5
