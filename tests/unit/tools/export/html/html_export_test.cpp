// SPDX-License-Identifier: GPL-2.0-or-later
// The text site of a small issue: its files and names, the menus as navigation, the cells as
// coloured spans with the picture runs hidden, the Ansi/2 style's copies and the search index.
#include "tools/export/html/html_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <unistd.h>

#include "tools/assemble/content_builder.h"
#include "tools/formats/issue_names.h"
#include "tools/formats/issue_notes.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Line(std::string_view cp437, std::uint8_t attr) {
  std::vector<std::uint8_t> line(160, 0);
  for (int c = 0; c < 80; ++c) {
    line[std::size_t(c) * 2] = c < int(cp437.size()) ? std::uint8_t(cp437[std::size_t(c)]) : ' ';
    line[std::size_t(c) * 2 + 1] = attr;
  }
  return line;
}

// Menu 0: a framed article with coloured label, a submenu, an inert entry and the drawn last
// one; menu 1: a full-screen article and an entry back to menu 0.
ContentSource SmallIssue() {
  ContentSource s;
  s.menus[0].page = 1;
  s.menus[0].entries = {
      {kKindFramedArticle, 0, "First info", "second info", "|15Hello <world>", "|14Hello|07 <world>", 2, 3},
      {kKindSubmenu, 1, "", "", "More", "|03More", 2, 4},
      {kKindInert, 0, "", "", "Nothing", "Nothing", 2, 5},
      {kKindInert, 0, "", "", "Title", "Title", 2, 1},
  };
  s.menus[1].page = 2;
  s.menus[1].entries = {
      {kKindFullScreenArticle, 1, "", "", "Second", "Second", 2, 3},
      {kKindSubmenu, 0, "", "", "Back", "Back", 2, 4},
      {kKindInert, 0, "", "", "Title", "Title", 2, 1},
  };
  std::vector<std::uint8_t> first;
  for (const auto& line : {Line("\xC9\xCD\xCD\xBB Hi & bye", 0x1F), Line("blinking words", 0x8E), Line("HIDDEN", 0x07)})
    first.insert(first.end(), line.begin(), line.end());
  std::vector<std::uint8_t> second;
  for (const auto& line : {Line("second article", 0x07), Line("HIDDEN", 0x07)})
    second.insert(second.end(), line.begin(), line.end());
  s.articles = {first, second};
  s.ansi2Font.assign(4096, 0x18);
  s.pages[6] = s.pages[8] = Line("frame", 0x8E);
  return s;
}

IssueFiles Issue(std::vector<std::uint8_t> content) {
  IssueFiles issue;
  issue.content = std::move(content);
  ParseContentHeader(issue.content, issue.header, issue.index);
  return issue;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class HtmlExport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(KLV5_CELL_FONT_DIR) / "klv5-vga9.woff"))
      GTEST_SKIP() << "no cell fonts (python3-fonttools)";
    dir_ = fs::temp_directory_path() / ("klv5-html-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> Export(const IssueFiles& issue, const HtmlExportOptions& options = {}) {
    std::vector<std::string> written;
    std::string error;
    EXPECT_TRUE(ExportHtmlIssue(issue, {KLV5_CELL_FONT_DIR, KLV5_PYTHON3, KLV5_CELL_FONT_SCRIPT}, options,
                                dir_.string(), &written, &error))
        << error;
    for (std::string& w : written) w = fs::relative(w, dir_).string();
    return written;
  }

  fs::path dir_;
};

TEST(PictureCharacters, ShadesBoxDrawingBlocksAndTheSquare) {
  for (int code = 0; code < 256; ++code) {
    const bool expected = (code >= 0xB0 && code <= 0xDF) || code == 0xFE;
    EXPECT_EQ(IsPictureCharacter(std::uint8_t(code)), expected) << std::hex << code;
  }
}

TEST(Decoration, PictureRunsAndRunsOfSignsApartFromWordsAreHidden) {
  // Each case: a row's text (code page 437) and which of its cells are hidden, as '#'.
  const struct {
    const char* text;
    const char* hidden;
  } cases[] = {
      {"\xDB\xDB\xDB\xDB Hi", "####"},
      {" \xFA\xFA\xFA\xFA\xFA\xFA  Decimal", " ######"},
      {" \xDB\xFA\xDF\xFA\xFA\xDF\xFA\xDB  1", " ########"},
      {"Code   0 \xFA 00h \xFA 000o", ""},
      {"In colour \x01\x01\x01\x01", "          ####"},
      {"a === b, a -- b", "  ###"},
      {"etc.). and so...", ""},
      {"\x16\x16\x16 the bar", "###"},
      {"caf\x82 \xAB", ""},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> row = Line(c.text, 0x07);
    const std::array<bool, 80> hidden = DecorationCells(row.data());
    std::string got;
    for (int i = 0; i < 80; ++i) got += hidden[std::size_t(i)] ? '#' : ' ';
    got.erase(got.find_last_not_of(' ') + 1);
    EXPECT_EQ(got, c.hidden) << c.text;
  }
}

TEST(Titles, LoseTheMarksThatLeadTheirMenuEntries) {
  const struct {
    const char* label;
    const char* title;
  } cases[] = {
      {"\u00B7 Welcome aboard", "Welcome aboard"},
      {"\u25BA \u00B7 - Two marks", "Two marks"},
      {"12 steps", "12 steps"},
      {"\u00C9t\u00E9", "\u00C9t\u00E9"},
      {"\u00B7 \"Quoted\"", "\"Quoted\""},
      {"\u00B7 (aside)", "(aside)"},
      {"\u00B7 \u00B7", "\u00B7 \u00B7"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TitleFromLabel(c.label), c.title) << c.label;
}

TEST(LanguageTags, TakesTagsOfSubtagsAndRefusesTheRest) {
  for (const char* good : {"en", "de", "en-GB", "de-CH-1996", "sr-Latn", "gsw"})
    EXPECT_TRUE(IsLanguageTag(good)) << good;
  for (const char* bad :
       {"", "e", "en-", "-en", "en--GB", "1en", "en_GB", "en GB", "\"en", "abcdefghi", "en-abcdefghi"})
    EXPECT_FALSE(IsLanguageTag(bad)) << bad;
}

TEST_F(HtmlExport, WritesAFileForEachPageAndArticleByNumberWithoutKeptNames) {
  const auto written = Export(Issue(BuildContentFile(SmallIssue())));
  for (const char* f : {"index.html", "search.html", "klv5-text.css", "klv5-search.js", "search-index.js",
                        "klv5-vga9.woff", "klv5-vga8.woff", "klv5-ansi2.woff", "page1.html", "page9.html",
                        "article00.html", "article00-ansi2.html", "article01.html"})
    EXPECT_NE(std::find(written.begin(), written.end(), f), written.end()) << f;
  // The full-screen article has no Ansi/2 style.
  EXPECT_EQ(std::find(written.begin(), written.end(), "article01-ansi2.html"), written.end());
  for (const std::string& f : written) EXPECT_TRUE(fs::is_regular_file(dir_ / f)) << f;
}

TEST_F(HtmlExport, NamesFilesAsTheManifestDidUnlessANameIsTheSitesOwn) {
  std::vector<std::uint8_t> content = BuildContentFile(SmallIssue());
  IssueNames names;
  names.menus = {"main", "more"};
  names.articles = {"index", "second"};  // "index" is the site's index: the number stands
  names.pages = {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"};
  ASSERT_TRUE(StoreIssueNames(content, names));
  const auto written = Export(Issue(content));
  for (const char* f : {"article00.html", "second.html", "p1.html", "p9.html"})
    EXPECT_NE(std::find(written.begin(), written.end(), f), written.end()) << f;
  EXPECT_EQ(Count(Read(dir_ / "index.html"), "<h1>"), 1u);
  EXPECT_NE(Read(dir_ / "article00.html").find("rel=\"next\" href=\"second.html\""), std::string::npos);
}

// What the manifest said beyond the cells: a page's label with its art's title and author before
// the page's cells, which name it as their description; an article's headings in place of those
// the rule finds, or none.
TEST_F(HtmlExport, PagesSayTheirNotesAndTheManifestsHeadingsStandInForTheRules) {
  ContentSource source = SmallIssue();
  std::vector<std::uint8_t> article;
  for (const auto& line : {Line("The title", 0x1F), Line("", 0x07), Line("A sub-heading", 0x0E), Line("", 0x07),
                           Line("Body text here", 0x07), Line("and more of it", 0x07), Line("HIDDEN", 0x07)})
    article.insert(article.end(), line.begin(), line.end());
  source.articles[0] = article;
  IssueNames names;
  names.menus = {"main", "more"};
  names.articles = {"first", "second"};
  names.pages = {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"};
  struct Case {
    const char* what;
    std::optional<std::vector<int>> headings;
    std::vector<int> expected;  // the rows that are headings
  };
  for (const Case& c : {Case{"by the rule", std::nullopt, {3}}, Case{"none", std::vector<int>{}, {}},
                        Case{"named", std::vector<int>{5, 6}, {5, 6}}}) {
    std::vector<std::uint8_t> content = BuildContentFile(source);
    ASSERT_TRUE(StoreIssueNames(content, names));
    IssueNotes notes;
    notes.pages[0] = {"The harbour at night", "Harbour & sea", "kelvarro"};
    notes.pages[1] = {"", "", "only an author"};
    notes.headings = {c.headings};
    ASSERT_TRUE(StoreIssueNotes(content, notes)) << c.what;
    fs::remove_all(dir_);
    Export(Issue(content));
    const std::string first = Read(dir_ / "first.html");
    for (int row = 1; row <= 6; ++row) {
      const bool heading = std::find(c.expected.begin(), c.expected.end(), row) != c.expected.end();
      EXPECT_EQ(first.find("id=\"l" + std::to_string(row) + "\" role=\"heading\"") != std::string::npos, heading)
          << c.what << ", row " << row;
    }
    const std::string p1 = Read(dir_ / "p1.html");
    EXPECT_NE(p1.find("<p class=\"art-note\" id=\"art-note\">The harbour at night. <cite>Harbour &amp; sea</cite> by "
                      "kelvarro</p>\n<pre "),
              std::string::npos)
        << p1;
    EXPECT_NE(p1.find("aria-describedby=\"art-note\""), std::string::npos);
    EXPECT_NE(Read(dir_ / "p2.html").find("id=\"art-note\">By only an author</p>"), std::string::npos);
    const std::string p3 = Read(dir_ / "p3.html");
    EXPECT_EQ(p3.find("art-note"), std::string::npos) << "a page without a note says none";
  }
}

// An article kept as NAME-ansi2 would take the name of NAME's Ansi/2 copy: it gets its number,
// and both pages are written.
TEST_F(HtmlExport, AKeptNameNeverTakesTheNameOfAnAnsi2Copy) {
  std::vector<std::uint8_t> content = BuildContentFile(SmallIssue());
  IssueNames names;
  names.menus = {"main", "more"};
  names.articles = {"first", "first-ansi2"};
  names.pages = {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"};
  ASSERT_TRUE(StoreIssueNames(content, names));
  const auto written = Export(Issue(content));
  for (const char* f : {"first.html", "first-ansi2.html", "article01.html"})
    EXPECT_NE(std::find(written.begin(), written.end(), f), written.end()) << f;
  EXPECT_NE(Read(dir_ / "first-ansi2.html").find("(Ansi/2 style)"), std::string::npos);
  EXPECT_NE(Read(dir_ / "article01.html").find("second article"), std::string::npos);
}

TEST_F(HtmlExport, TheIndexNestsTheMenusWithPlainLabelsAndLinksOnlyWhatOpens) {
  Export(Issue(BuildContentFile(SmallIssue())));
  const std::string index = Read(dir_ / "index.html");
  EXPECT_NE(index.find("<a href=\"article00.html\">Hello &lt;world&gt;</a> <span class=\"info\">First info \u2014 "
                       "second info</span>"),
            std::string::npos)
      << index;
  EXPECT_EQ(index.find("|14"), std::string::npos);
  EXPECT_NE(index.find("<span class=\"inert\">Nothing</span>"), std::string::npos);
  EXPECT_NE(index.find("<a href=\"article01.html\">Second</a>"), std::string::npos);
  // Menu 1 inside menu 0's list; its entry back to menu 0 does not open it a second time.
  EXPECT_LT(index.find("id=\"menu-0\""), index.find("id=\"menu-1\""));
  EXPECT_EQ(Count(index, "id=\"menu-0\""), 1u);
  EXPECT_NE(index.find("<span class=\"inert\">Back</span>"), std::string::npos);
  EXPECT_NE(index.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(index.find("<main id=\"main\" tabindex=\"-1\">"), std::string::npos);
}

TEST_F(HtmlExport, CellsAreSpansOfTheirColoursWithPictureRunsHiddenAndTheLastLineLeftOut) {
  Export(Issue(BuildContentFile(SmallIssue())));
  const std::string article = Read(dir_ / "article00.html");
  EXPECT_NE(article.find("<span class=\"f15 b1\" aria-hidden=\"true\">\u2554\u2550\u2550\u2557</span>"
                         "<span class=\"f15 b1\"> Hi &amp; bye"),
            std::string::npos)
      << article;
  EXPECT_NE(article.find("<span class=\"f14 b0 k\">blinking words"), std::string::npos);
  EXPECT_EQ(article.find("HIDDEN"), std::string::npos);
  EXPECT_NE(article.find("href=\"index.html#menu-0\""), std::string::npos);
  EXPECT_NE(article.find("rel=\"next\" href=\"article01.html\""), std::string::npos);
  EXPECT_NE(Read(dir_ / "article01.html").find("rel=\"prev\" href=\"article00.html\""), std::string::npos);
  // The Ansi/2 style: bit 7 a bright background, nothing blinks; it links on as the standard
  // one does (the next article has no such style); the screen is a region its title names.
  const std::string styled = Read(dir_ / "article00-ansi2.html");
  EXPECT_NE(styled.find("rel=\"next\" href=\"article01.html\""), std::string::npos) << styled;
  EXPECT_NE(styled.find("href=\"index.html#menu-0\""), std::string::npos);
  EXPECT_NE(styled.find("role=\"region\" aria-label=\"Hello &lt;world&gt; (Ansi/2 style)\""), std::string::npos);
  EXPECT_NE(styled.find("<pre class=\"screen ansi2\""), std::string::npos);
  EXPECT_NE(styled.find("<span class=\"f14 b8\">blinking words"), std::string::npos);
  EXPECT_EQ(styled.find(" k\""), std::string::npos);
  // Page 9, the frame of that style, is shown only in it; page 7, the standard frame, blinks.
  EXPECT_NE(Read(dir_ / "page9.html").find("<pre class=\"screen ansi2\""), std::string::npos);
  EXPECT_NE(Read(dir_ / "page9.html").find("<span class=\"f14 b8\">frame"), std::string::npos);
  EXPECT_NE(Read(dir_ / "page7.html").find("<span class=\"f14 b0 k\">frame"), std::string::npos);
}

// The reflowed text follows the screen in an article's file: its lines joined into a
// paragraph in their colours, the decoration hidden, with the view switch and its script;
// a page has the screen alone.
TEST_F(HtmlExport, AnArticleHoldsItsLinesReflowedAfterItsScreenAndAPageDoesNot) {
  Export(Issue(BuildContentFile(SmallIssue())));
  for (const char* name : {"article00.html", "article00-ansi2.html"}) {
    const std::string article = Read(dir_ / name);
    const std::size_t screen = article.find("<pre class=\"screen"), prose = article.find("<div class=\"prose");
    ASSERT_NE(prose, std::string::npos) << name;
    EXPECT_LT(screen, prose) << name;
    EXPECT_NE(article.find("<main id=\"main\" class=\"article\""), std::string::npos) << name;
    EXPECT_NE(article.find("id=\"view-text\""), std::string::npos) << name;
    EXPECT_NE(article.find("<script src=\"klv5-view.js\" defer></script>"), std::string::npos) << name;
  }
  EXPECT_NE(Read(dir_ / "article00.html")
                .find("<p data-line=\"1\"><span class=\"f15 b1 d\" aria-hidden=\"true\">\u2554\u2550\u2550\u2557</span>"
                      "<span class=\"f15 b1\"> Hi &amp; bye</span> <span class=\"f14 b0\">blinking words</span></p>"),
            std::string::npos)
      << Read(dir_ / "article00.html");
  EXPECT_NE(Read(dir_ / "article00-ansi2.html").find("<span class=\"f14 b8\">blinking words</span></p>"),
            std::string::npos);
  const std::string page = Read(dir_ / "page1.html");
  EXPECT_EQ(page.find("class=\"prose"), std::string::npos);
  EXPECT_EQ(page.find("klv5-view.js"), std::string::npos);
  EXPECT_NE(page.find("<main id=\"main\" class=\"page\""), std::string::npos);
  EXPECT_NE(Read(dir_ / "klv5-view.js").find("localStorage"), std::string::npos);
}

// A long article is laid out in windows of lines, each ending after a blank line: every
// paragraph comes whole, once, in order, and says its own line, on both sides of a window's end.
TEST_F(HtmlExport, ALongArticlesProseComesWholeAcrossTheLayoutsWindows) {
  ContentSource source = SmallIssue();
  std::vector<std::uint8_t> article = Line("The title", 0x1F);
  constexpr int kParagraphs = 7000;  // three lines each: 21,001 lines, past the first window
  for (int i = 0; i < kParagraphs; ++i) {
    for (const auto& line :
         {Line("", 0x07), Line("first" + std::to_string(i) + " runs", 0x07), Line("on" + std::to_string(i), 0x07)})
      article.insert(article.end(), line.begin(), line.end());
  }
  const auto hidden = Line("HIDDEN", 0x07);
  article.insert(article.end(), hidden.begin(), hidden.end());
  source.articles[0] = article;
  Export(Issue(BuildContentFile(source)));
  const std::string html = Read(dir_ / "article00.html");
  const std::string prose = html.substr(html.find("<div class=\"prose"));
  EXPECT_EQ(Count(prose, "<p data-line="), std::size_t(kParagraphs) + 1);
  std::size_t at = 0;
  for (int i = 0; i < kParagraphs; ++i) {
    const std::string paragraph = "<p data-line=\"" + std::to_string(3 + 3 * i) + "\"><span class=\"f7 b0\">first" +
                                  std::to_string(i) + " runs</span> <span class=\"f7 b0\">on" + std::to_string(i) +
                                  "</span></p>";
    const std::size_t found = prose.find(paragraph, at);
    ASSERT_NE(found, std::string::npos) << "paragraph " << i;
    at = found + paragraph.size();
  }
}

TEST_F(HtmlExport, TheSearchIndexHoldsTheWordsOfTheScreensButNotThePictures) {
  const auto written = Export(Issue(BuildContentFile(SmallIssue())));
  const std::string index = Read(dir_ / "search-index.js");
  // The titles as the results show them (as text, not markup), the first word of each block.
  EXPECT_NE(index.find("[\"article00.html\",\"Hello <world>\",[0]]"), std::string::npos) << index;
  EXPECT_EQ(index.find("article00-ansi2"), std::string::npos);
  EXPECT_NE(index.find("parts:[\"article\"]"), std::string::npos) << index;
  const std::string words = Read(dir_ / "search" / "w0.js");
  // article00 is document 9 (after the pages): "blinking" its word 2 (after "hi", "bye"), "second" in
  // article01 its word 0; no word of the pictures or of the line the pagers never show.
  EXPECT_NE(words.find("\"blinking\":[9,1,2]"), std::string::npos) << words;
  EXPECT_NE(words.find("\"second\":[10,1,0]"), std::string::npos) << words;
  EXPECT_EQ(words.find("hidden"), std::string::npos);
  EXPECT_EQ(words.find("\u2550"), std::string::npos);
  EXPECT_NE(Read(dir_ / "search" / "l9-0.js").find("[\"Hi & bye\",\n\"blinking words\"]"), std::string::npos);
  EXPECT_NE(std::find(written.begin(), written.end(), "search/l9-0.js"), written.end());
  // Only the search page loads the search; each row is a place a result can link to.
  EXPECT_NE(Read(dir_ / "search.html").find("search-index.js"), std::string::npos);
  EXPECT_EQ(Read(dir_ / "article00.html").find("search-index.js"), std::string::npos);
  EXPECT_NE(Read(dir_ / "article00.html").find("<span id=\"l2\"><span class=\"f14 b0 k\">blinking"), std::string::npos);
}

TEST_F(HtmlExport, ASearchIndexSpilledInRunsMakesTheSameSiteAndLeavesNoRunBehind) {
  std::string error;
  const auto issue = ReadIssueFiles(SAMPLE_ISSUE, &error);
  ASSERT_TRUE(issue) << error;
  auto site = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
      if (entry.is_regular_file()) files[fs::relative(entry.path(), dir_).string()] = Read(entry.path());
    return files;
  };
  const auto held = Export(*issue);
  const auto expected = site();
  ASSERT_GT(expected.size(), 30u);
  fs::remove_all(dir_);
  // A few KiB of places at a time: dozens of runs, merged three at a time.
  HtmlExportOptions options;
  options.search.postingsBytes = 4096;
  options.search.runsMerged = 3;
  EXPECT_EQ(Export(*issue, options), held);
  const auto files = site();
  ASSERT_EQ(files.size(), expected.size());
  for (const auto& [name, text] : expected) {
    ASSERT_TRUE(files.count(name)) << name;
    EXPECT_TRUE(files.at(name) == text) << name;
  }
  // Nothing of the runs beside OUT either.
  for (const auto& entry : fs::directory_iterator(dir_.parent_path()))
    EXPECT_EQ(entry.path().filename().string().find(dir_.filename().string() + "."), std::string::npos) << entry.path();
}

TEST_F(HtmlExport, EveryFileNamesTheTextsLanguage) {
  HtmlExportOptions options;
  options.lang = "de";
  for (const std::string& f : Export(Issue(BuildContentFile(SmallIssue())), options)) {
    if (!f.ends_with(".html")) continue;
    EXPECT_NE(Read(dir_ / f).find("<html lang=\"de\">"), std::string::npos) << f;
  }
}

TEST_F(HtmlExport, SaysSoWhenTheFontToolFails) {
  std::vector<std::string> written;
  std::string error;
  EXPECT_FALSE(ExportHtmlIssue(Issue(BuildContentFile(SmallIssue())),
                               {KLV5_CELL_FONT_DIR, "/nonexistent/python3", KLV5_CELL_FONT_SCRIPT}, {}, dir_.string(),
                               &written, &error));
  EXPECT_NE(error.find("failed on the issue's Ansi/2 font"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir_ / "klv5-ansi2.woff"));
}

// A link where the site puts a file is replaced by the file; what it led to stays as it was.
TEST_F(HtmlExport, WritesNoFileThroughALinkInTheOutputFolder) {
  const fs::path outside = dir_.string() + "-outside";
  fs::create_directories(dir_);
  fs::create_directories(outside);
  for (const char* name : {"klv5-ansi2.woff", "index.html", "article00.html"}) {
    std::ofstream(outside / name) << "mine";
    fs::create_symlink(outside / name, dir_ / name);
  }
  Export(Issue(BuildContentFile(SmallIssue())));
  for (const char* name : {"klv5-ansi2.woff", "index.html", "article00.html"}) {
    EXPECT_EQ(Read(outside / name), "mine") << name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / name))) << name;
    EXPECT_GT(fs::file_size(dir_ / name), 100u) << name;
  }
  fs::remove_all(outside);
}

// The search's folder as well: a link there is replaced by a folder, and what it led to stays
// empty; a file there is named in the failure.
// The search's parts go into a folder of the site's own: a link or a file standing at its name
// stops the export with the name, before anything is written, and nothing goes through the link.
TEST_F(HtmlExport, WritesTheSearchPartsIntoAFolderOfItsOwnNeverThroughALink) {
  Export(Issue(BuildContentFile(SmallIssue())));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir_ / "search")));
  EXPECT_TRUE(fs::exists(dir_ / "search" / "w0.js"));

  const fs::path outside = dir_.string() + "-outside";
  fs::create_directories(outside);
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link at search" : "a file at search");
    fs::remove_all(dir_ / "search");
    if (link) {
      fs::create_directory_symlink(outside, dir_ / "search");
    } else {
      std::ofstream(dir_ / "search") << "mine";
    }
    std::vector<std::string> written;
    std::string error;
    EXPECT_FALSE(ExportHtmlIssue(Issue(BuildContentFile(SmallIssue())),
                                 {KLV5_CELL_FONT_DIR, KLV5_PYTHON3, KLV5_CELL_FONT_SCRIPT}, {}, dir_.string(), &written,
                                 &error));
    EXPECT_NE(error.find((dir_ / "search").string() + ": "), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(outside));
    if (link) {
      EXPECT_TRUE(fs::is_symlink(dir_ / "search"));
    } else {
      EXPECT_EQ(Read(dir_ / "search"), "mine");
    }
  }
  fs::remove_all(outside);
}

TEST_F(HtmlExport, RefusesAContentFileTooShortForAnIssue) {
  std::vector<std::string> written;
  std::string error;
  EXPECT_FALSE(ExportHtmlIssue(Issue(std::vector<std::uint8_t>(1000, 0)),
                               {KLV5_CELL_FONT_DIR, KLV5_PYTHON3, KLV5_CELL_FONT_SCRIPT}, {}, dir_.string(), &written,
                               &error));
  EXPECT_NE(error.find("too short"), std::string::npos);
  EXPECT_TRUE(written.empty());
}

}  // namespace
}  // namespace klv5
