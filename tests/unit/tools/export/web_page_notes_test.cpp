// SPDX-License-Identifier: GPL-2.0-or-later
// What the web export tells the page of the issue: the menu entries' info lines as the page
// matches them to the bar on the screen, the text edition's place, and the element of the
// page they go into; and klvpack export --format=web --text-site, which writes the text site
// beside the web site and links the page to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tools/assemble/content_builder.h"
#include "tools/export/web_page_notes.h"
#include "tools/inspect/issue_files.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

MenuEntrySource Entry(std::uint8_t kind, std::uint8_t target, std::string label, std::string info1, std::string info2) {
  MenuEntrySource e;
  e.kind = kind;
  e.target = target;
  e.labelSelected = "|14|17 \xAF |15" + label + "   ";
  e.labelNormal = "|07 \xFA " + label;
  e.infoLine1 = std::move(info1);
  e.infoLine2 = std::move(info2);
  return e;
}

IssueFiles IssueOf(const ContentSource& source) {
  IssueFiles issue;
  issue.content = BuildContentFile(source);
  ParseContentHeader(issue.content, issue.header, issue.index);
  return issue;
}

TEST(WebPageNotes, ListTheEntriesTheReaderReachesThatHaveInfoLines) {
  ContentSource c = test::FixtureContent();
  // Menu 0 reaches menu 2; menu 1 is reached by nothing. A menu's last entry is never
  // under the bar.
  c.menus[0].entries = {Entry(kKindFramedArticle, 0, "First <one>", "|14Hello \"there\"", "|07 second line "),
                        Entry(kKindSubmenu, 2, "Deeper", "", ""),
                        Entry(kKindInert, 0, "Esc leaves", "|14never under the bar", "")};
  c.menus[1].entries = {Entry(kKindFramedArticle, 1, "Unreached", "|14not listed", ""),
                        Entry(kKindInert, 0, "last", "", "")};
  c.menus[2].entries = {Entry(kKindFramedArticle, 1, "Deep", "", "|11only the second"),
                        Entry(kKindInert, 0, "last", "", "")};
  const IssueFiles issue = IssueOf(c);
  // The label as the screen shows it under the bar, the page's own reading takes the marker off.
  const std::string entries =
      "{\n\"entries\" : [\n"
      "{\n\"info\" : [\n\"Hello \\\"there\\\"\",\n\"second line\"\n],\n\"label\" : \"\\u00BB First \\u003cone>\"\n},\n"
      "{\n\"info\" : [\n\"only the second\"\n],\n\"label\" : \"\\u00BB Deep\"\n}\n]";
  EXPECT_EQ(WebPageNotes(issue, false), entries + "\n}");
  EXPECT_EQ(WebPageNotes(issue, true), entries + ",\n\"textEdition\" : \"text/index.html\"\n}");
}

TEST(WebPageNotes, GoIntoThePagesOwnElementOnly) {
  const std::string tag = kPageNotesTag;
  const struct {
    std::string page, notes, expected;
    bool put;
  } cases[] = {
      {"<p>" + tag + "{}</script><script>x</script>", "{\"a\":1}", "<p>" + tag + "{\"a\":1}</script><script>x</script>",
       true},
      {tag + "{\"old\":true}</script>", "{}", tag + "{}</script>", true},
      {"<script type=\"application/json\">{}</script>", "{}", "<script type=\"application/json\">{}</script>", false},
      {tag + "{} and no end", "{\"a\":1}", tag + "{} and no end", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    std::string page = c.page;
    EXPECT_EQ(PutNotesIntoPage(page, c.notes), c.put);
    EXPECT_EQ(page, c.expected);
  }
}

// A site folder of a few bytes a file, with a page that has the notes' element or not.
struct Site {
  explicit Site(bool withNotes) : dir("webnotes") {
    const std::string page = std::string("<!doctype html><title>klv5</title>\n") +
                             (withNotes ? kPageNotesTag : "<script>") + "{}</script>\n";
    test::WriteFile(dir / "site" / "index.html", page);
    test::WriteFile(dir / "site" / "klv5.js", "var createKlv5;\n");
    test::WriteFile(dir / "site" / "klv5.wasm", std::string("\0asm\1\0\0\0", 8));
    std::string error;
    EXPECT_TRUE(test::WriteIssue((dir / "issue").string(), test::FixtureContent(), &error)) << error;
  }
  test::ProcessResult Export(std::vector<std::string> options) const {
    std::vector<std::string> args = {"export", "--format=web", "--web-dir=site"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"issue", "out"});
    return test::RunProcess(KLVPACK, args, dir.path());
  }
  test::TempDir dir;
};

TEST(WebExportTextSite, WritesTheTextSiteIntoTheWebSiteAndLinksThePageToIt) {
  const Site site(true);
  const test::ProcessResult r = site.Export({"--text-site", "--lang=de"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const fs::path out = site.dir / "out";
  const std::string text = test::ReadFile(out / "text" / "index.html");
  EXPECT_NE(text.find("lang=\"de\""), std::string::npos) << text;
  const std::string page = test::ReadFile(out / "index.html");
  EXPECT_NE(page.find("\"textEdition\" : \"text/index.html\""), std::string::npos) << page;
  EXPECT_NE(page.find("\"label\" : \"Framed article\""), std::string::npos) << page;
  EXPECT_NE(r.out.find("out/text/index.html\n"), std::string::npos) << r.out;

  // Without the option: the notes, no text edition.
  const test::ProcessResult plain = site.Export({});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(test::ReadFile(out / "index.html").find("textEdition"), std::string::npos);
}

TEST(WebExportTextSite, IsRefusedWhereThePageCannotLinkOrTheFormatIsNotTheWeb) {
  const Site old(false);
  const test::ProcessResult r = old.Export({"--text-site"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no place for a link to the text site"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(old.dir / "out"));
  // The same site serves a web export without the text site: its page is copied as it is.
  const test::ProcessResult plain = old.Export({});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(test::ReadFile(old.dir / "out" / "index.html"), test::ReadFile(old.dir / "site" / "index.html"));

  const test::ProcessResult png =
      test::RunProcess(KLVPACK, {"export", "--format=png", "--text-site", "issue", "png"}, old.dir.path());
  EXPECT_EQ(png.exitCode, 2);
  EXPECT_NE(png.err.find("--text-site is for --format=web alone"), std::string::npos) << png.err;
}

}  // namespace
}  // namespace klv5
