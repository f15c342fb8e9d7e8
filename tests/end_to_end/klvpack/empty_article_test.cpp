// SPDX-License-Identifier: GPL-2.0-or-later
// An article without lines that a menu opens: the reader opens it, and every export has it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/process.h"
#include "tools/starter/issue_starter.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

TEST(EmptyArticle, EveryExportHasItAsTheReaderOpensIt) {
  test::TempDir dir("emptyarticle");
  std::vector<std::string> written;
  std::string error;
  ASSERT_TRUE(WriteStarterIssue((dir / "src").string(), &written, &error)) << error;
  std::string manifest = test::ReadFile(dir / "src" / "issue.toml");
  // The search text starts at the table header, so the insertion below lands before the whole
  // welcome table and doesn't split it.
  const std::string first = "[[article]]\nname = \"welcome\"";
  const auto at = manifest.find(first);
  ASSERT_NE(at, std::string::npos);
  manifest.insert(at, "[[article]]\nname = \"blank\"\nkind = \"framed\"\nfile = \"articles/blank.bin\"\n\n");
  const std::string open = "open = \"welcome\"";
  ASSERT_NE(manifest.find(open), std::string::npos);
  // Only the first match changes: that menu entry now opens the blank article, while the welcome
  // article stays in the manifest.
  manifest.replace(manifest.find(open), open.size(), "open = \"blank\"");
  std::ofstream(dir / "src" / "issue.toml", std::ios::trunc) << manifest;
  // Opening the stream creates the file and nothing is written to it, so the article is zero bytes
  // long.
  std::ofstream(dir / "src" / "articles" / "blank.bin");
  // The relative names src and out resolve against the scratch folder, which is passed as the
  // working directory.
  const auto built = test::RunProcess(KLVPACK, {"build", "-q", "src", "out"}, dir.path());
  ASSERT_EQ(built.exitCode, 0) << built.err;

  for (const std::string format : {"png", "txt", "ans", "source", "html"}) {
    SCOPED_TRACE(format);
    const fs::path out = dir / ("export-" + format);
    const auto r = test::RunProcess(KLVPACK, {"export", "--format=" + format, "out", out.string()}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The source export keeps the manifest's path, articles/blank.bin; the others name the file
    // after the article, so png gives export-png/blank.png.
    const fs::path file = format == "source" ? out / "articles" / "blank.bin" : out / ("blank." + format);
    EXPECT_TRUE(fs::is_regular_file(file)) << r.out;
    EXPECT_NE(r.out.find(file.string()), std::string::npos) << r.out;
    if (format == "html") {
      // The entry that opens it is a link in the index, as the other articles' are.
      EXPECT_NE(test::ReadFile(out / "index.html").find("href=\"blank.html\""), std::string::npos);
    }
  }
  // No lines must give no bytes, not even a lone newline.
  EXPECT_EQ(fs::file_size(dir / "export-txt" / "blank.txt"), 0u);
}

}  // namespace
}  // namespace klv5
