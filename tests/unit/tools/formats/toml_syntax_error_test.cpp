// SPDX-License-Identifier: GPL-2.0-or-later
// A manifest that is not valid TOML: the fault in a maker's words, at its line and column.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/process.h"
#include "tools/assemble/issue_build.h"

namespace klv5 {
namespace {

TEST(ManifestSyntax, EachFaultIsSaidInAMakersWordsAtItsPlace) {
  struct Case {
    std::string line;   // line 2 of the manifest
    std::string error;  // after "issue.toml:"
  };
  const Case cases[] = {
      // The column is that of the quote the string starts with, not the line's end.
      {"  label = \"|07 Welcome", "2:11: this string is not closed: the quote that ends it is missing on its line"},
      {"  label = '|07 Welcome", "2:11: this string is not closed"},
      {"name = main", "2:8: this is no value: text needs quotes"},
      {"pages = [\"a.txt\", \"b.txt\"", "a list runs to the end of the file: the ']' that closes it is missing"},
      {"[[menu]", "2:8: a table heading is not closed: write [name], or [[name]] for one of many"},
      {"name = \"a\" name", "2:12: something follows the value on its line"},
      {"= 3", "2:1: a line holds key = value, a [table] heading, or a comment starting with #"},
      {"file = \"C:\\pages\"", "2:12: in \"...\" a backslash starts an escape"},
      {"music = \"a\"\nmusic = \"b\"", "3:1: this key is given twice in the same table"},
      {"[intro]\n[intro]", "3:1: this table is given a second time"},
      {"column = 2.", "2:12: this number is not written as TOML writes one"},
      {"x = True", "true and false are written in lower case"},
  };
  test::TempDir dir("syntax");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::ofstream(dir / "issue.toml", std::ios::trunc) << "# an issue\n" << c.line << "\n";
    std::string error;
    EXPECT_FALSE(BuildIssue(dir.path().string(), &error));
    const std::string lead = (dir / "issue.toml").string() + ":";
    ASSERT_EQ(error.rfind(lead, 0), 0u) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.find("Error while parsing"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace klv5
