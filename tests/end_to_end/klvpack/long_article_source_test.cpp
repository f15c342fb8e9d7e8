// SPDX-License-Identifier: GPL-2.0-or-later
// Articles longer than ten thousand lines: their sources are ANSI art as any article's are,
// they build back to the same content, and a short file still cannot make art of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/process.h"
#include "tools/formats/ansi_art.h"
#include "tools/inspect/issue_files.h"
#include "tools/starter/issue_starter.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

TEST(LongArticle, ComesBackAsArtThatBuildsTheSameContent) {
  test::TempDir dir("longarticle");
  std::vector<std::string> written;
  std::string error;
  ASSERT_TRUE(WriteStarterIssue((dir / "src").string(), &written, &error)) << error;
  {
    std::ofstream text(dir / "src" / "articles" / "welcome.txt", std::ios::trunc);
    for (int i = 0; i < 12001; ++i) text << "|" << (i % 2 ? "14" : "07") << "line " << i + 1 << " of a long article\n";
  }
  ASSERT_EQ(test::RunProcess(KLVPACK, {"build", "-q", "src", "out"}, dir.path()).exitCode, 0);
  const auto exported = test::RunProcess(KLVPACK, {"export", "--format=source", "out", "sources"}, dir.path());
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "sources" / "articles" / "welcome.ans"));
  EXPECT_FALSE(fs::exists(dir / "sources" / "content-patch.txt")) << "the article went into the patch";
  const auto rebuilt = test::RunProcess(KLVPACK, {"build", "-q", "sources", "again"}, dir.path());
  ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
  const auto before = ReadIssueFiles((dir / "out").string(), &error);
  const auto after = ReadIssueFiles((dir / "again").string(), &error);
  ASSERT_TRUE(before && after) << error;
  EXPECT_TRUE(before->content == after->content);
}

TEST(LongArticle, ArtRowsAreBoundByTheFilesLength) {
  std::string rows;
  for (int i = 0; i < 30000; ++i) rows += "x\r\n";
  const std::vector<std::uint8_t> many(rows.begin(), rows.end());
  EXPECT_EQ(ReadAnsiArt(many).canvas.Rows(), 30000);
  // A few bytes that move the cursor far down reach no further than the bound.
  const std::string jump = "\x1b[99999999Bx";
  const AnsiArt art = ReadAnsiArt(std::vector<std::uint8_t>(jump.begin(), jump.end()));
  EXPECT_LE(art.canvas.Rows(), 10000 + int(jump.size()));
}

}  // namespace
}  // namespace klv5
