// SPDX-License-Identifier: GPL-2.0-or-later
// klvpack build, check, info, brand and export on small source trees written by the tests.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/render/png_writer.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/host_file_kinds.h"
#include "tests/support/process.h"
#include "tests/support/reader_harness.h"
#include "tools/assemble/issue_build.h"
#include "tools/formats/ansi_art.h"
#include "tools/formats/lzhuf_encoder.h"
#include "tools/inspect/issue_check.h"
#include "tools/inspect/issue_files.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunProcess;
using test::TempDir;

void WritePicture(const fs::path& p, int w, int h, int colours) {
  fs::create_directories(p.parent_path());
  FrameImage img;
  img.width = w;
  img.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.pixels.push_back(std::uint32_t(((x + y) % colours) * 0x010101 * (255 / colours)));
  std::string error;
  ASSERT_TRUE(WritePng(p.string(), img, &error)) << error;
}

// A module image with one pattern, one empty instrument, four channels.
std::string TinyModuleImage() {
  std::vector<std::uint8_t> f(105, 0);
  std::memcpy(f.data(), "SCRM", 4);
  f[4] = 0;  // S3M
  f[42] = 1;
  f[44] = 1;
  f[46] = 1;
  f[48] = 4;
  f.push_back(0);                  // order 0: pattern 0
  f.insert(f.end(), 64, 0);        // instrument 0
  f.push_back(2), f.push_back(0);  // pattern 0: two bytes
  f.push_back(0), f.push_back(0);
  f.push_back(0);  // instrument 0 unused
  return std::string(f.begin(), f.end());
}

class IssueSource : public ::testing::Test {
 protected:
  IssueSource() : dir_("issuesrc") {
    for (int p = 1; p <= 9; ++p)
      test::WriteFile(src("pages/p" + std::to_string(p) + ".txt"),
                      "|15|17Page " + std::to_string(p) + "\n|07second row");
    test::WriteFile(src("articles/guide.txt"), Lines(30, "guide"));
    test::WriteFile(src("articles/long.ans"), "\x1b[1;33m" + Lines(40, "long"));
    std::string raw(20 * 160, '\0');
    for (std::size_t i = 0; i < raw.size(); i += 2) raw[i] = 'r', raw[i + 1] = 0x1E;
    test::WriteFile(src("articles/raw.bin"), raw);
    WritePicture(src("intro/picture.png"), 320, 200, 16);
    WritePicture(src("intro/logo.png"), 160, 61, 4);
    test::WriteFile(src("music/klv5.img"), TinyModuleImage());
    manifest_ = R"(pages = ["pages/p1.txt", "pages/p2.txt", "pages/p3.txt", "pages/p4.txt", "pages/p5.txt",
         "pages/p6.txt", "pages/p7.txt", "pages/p8.txt", "pages/p9.txt"]
music = "music/klv5.img"

[font]
file = "/usr/share/consolefonts/default8x16.psf.gz"
[font.glyphs]
90 = ["########", "########", "########", "########", "########", "########", "########", "########", "########", "########", "########", "########", "########", "########", "########", "########"]
91 = ["........", "........", "........", "........", "........", "........", "........", "#.#.#.#.", "........", "........", "........", "........", "........", "........", "........", "........"]

[intro]
picture = "intro/picture.png"
logo = "intro/logo.png"

[[article]]
name = "guide"
kind = "framed"
file = "articles/guide.txt"

[[article]]
name = "long"
kind = "full-screen"
file = "articles/long.ans"

[[article]]
name = "raw"
kind = "framed"
file = "articles/raw.bin"

[[menu]]
name = "main"
page = 1
column = 30
row = 8
last = "|08 Esc leaves"
  [[menu.entry]]
  label = "|07 Guide"
  selected = "|15|17 Guide"
  info = ["|14The guide", "|11second info"]
  open = "guide"
  [[menu.entry]]
  label = "|07 More"
  selected = "|15|17 More"
  open = "more"
  [[menu.entry]]
  label = "|07 Soon ▒"
  selected = "|15|17 Soon"

[[menu]]
name = "more"
page = 2
column = 20
row = 5
  [[menu.entry]]
  label = " Long"
  selected = ">Long"
  open = "long"
  [[menu.entry]]
  label = " Raw"
  selected = ">Raw"
  open = "raw"
)";
  }
  static std::string Lines(int n, const std::string& tag) {
    std::string s;
    for (int i = 0; i < n; ++i) s += tag + " " + std::to_string(i) + "\r\n";
    return s;
  }
  fs::path src(const std::string& name) const { return dir_ / "src" / name; }
  void WriteManifest(const std::string& text) { test::WriteFile(src("issue.toml"), text); }
  std::optional<BuiltIssue> Build(std::string* error) {
    WriteManifest(manifest_);
    return BuildIssue((dir_ / "src").string(), error);
  }

  TempDir dir_;
  std::string manifest_;
};

TEST_F(IssueSource, BuildWritesTheContentTheManifestDescribes) {
  std::string error;
  const test::ProcessResult r =
      (WriteManifest(manifest_),
       RunProcess(KLVPACK, {"build", (dir_ / "src").string(), (dir_ / "out").string()}, dir_.path()));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto issue = ReadIssueFiles((dir_ / "out").string(), &error);
  ASSERT_TRUE(issue) << error;
  const auto& c = issue->content;
  const ContentHeader& h = issue->header;
  EXPECT_EQ(h.MenuPage[0], 1);
  EXPECT_EQ(h.MenuPage[1], 2);
  EXPECT_EQ(h.MenuLastEntry[0], 3);
  EXPECT_EQ(h.MenuLastEntry[1], 2);
  EXPECT_EQ(h.Entry(0, 0).Kind(), kKindFramedArticle);
  EXPECT_EQ(h.Entry(0, 0).ArticleTarget(), 0);
  EXPECT_EQ(h.Entry(0, 0).InfoLine1(), "|14The guide");
  EXPECT_EQ(h.Entry(0, 1).Kind(), kKindSubmenu);
  EXPECT_EQ(h.Entry(0, 1).MenuTarget(), 1);
  EXPECT_EQ(h.Entry(0, 2).Kind(), kKindInert);  // no target
  EXPECT_EQ(h.Entry(0, 2).LabelNormal(), "|07 Soon \xB1");
  EXPECT_EQ(h.Entry(0, 3).LabelNormal(), "|08 Esc leaves");
  EXPECT_EQ(h.Entry(0, 3).Row(), 11);
  EXPECT_EQ(h.Entry(1, 0).Kind(), kKindFullScreenArticle);
  EXPECT_EQ(h.Entry(1, 0).Column(), 20);
  EXPECT_EQ(h.Entry(1, 1).Row(), 6);
  // Pages: row 1 of page 3 reads "Page 3" in white on blue.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&c[PageOffset(3)]), 2), "P\x1F");
  // Articles follow each other from 49185; text and ANSI art get one blank line at the end.
  EXPECT_EQ(issue->index[0], kArticleRecordsOffset);
  EXPECT_EQ(issue->index[1] - issue->index[0], 31u * 160u);
  EXPECT_EQ(issue->index[2] - issue->index[1], 41u * 160u);
  EXPECT_EQ(issue->index[3] - issue->index[2], 20u * 160u);
  EXPECT_EQ(c[issue->index[1]], 'l');
  EXPECT_EQ(c[issue->index[1] + 1], 0x0E);  // bold yellow
  EXPECT_EQ(c[issue->index[2] + 1], 0x1E);  // the raw article as it stands
  // The tail: the font with its own glyph 90h, the pictures' pixels and 6-bit palettes.
  const std::size_t size = c.size();
  EXPECT_EQ(size, issue->index[3] + kTailBytes);
  EXPECT_EQ(c[size - kAnsi2FontFromEnd + 0x90 * 16 + 7], 0xFF);
  EXPECT_EQ(c[size - kIntroPictureFromEnd + 768 + 1], 1);  // pixel (1, 0): the second grey
  EXPECT_LE(*std::max_element(c.begin() + long(size - kIntroPictureFromEnd),
                              c.begin() + long(size - kIntroPictureFromEnd + 768)),
            63);
  EXPECT_EQ(ReadFile(dir_ / "out" / "klv5.s3m"), TinyModuleImage());
  EXPECT_FALSE(fs::exists(dir_ / "out" / "klv5.exe"));
  // And klvpack check finds nothing the reader would refuse.
  const auto check = RunProcess(KLVPACK, {"check", (dir_ / "out").string()}, dir_.path());
  EXPECT_EQ(check.exitCode, 0) << check.out;
}

TEST_F(IssueSource, ManifestFaultsNameTheirFileLineAndField) {
  struct Case {
    std::string from, to, error;
  };
  const std::vector<Case> cases = {
      {"  open = \"more\"", "  open = \"nowhere\"",
       "issue.toml:44:10: menu 'main': entry 2: open: no article or menu is named 'nowhere'"},
      {"name = \"long\"\nkind = \"full-screen\"", "name = \"long\"",
       "issue.toml:20:1: article 'long': missing field 'kind'"},
      {"page = 2\n", "page = 12\n", "issue.toml:51:8: menu 'more': page: must be 1 to 9"},
      {"logo = \"intro/logo.png\"", "logo = \"intro/picture.png\"",
       "issue.toml:13:8: intro: logo: the picture is 320x200; it must be 160x61"},
  };
  for (const Case& c : cases) {
    std::string text = manifest_;
    const auto at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    WriteManifest(text);
    std::string error;
    EXPECT_FALSE(BuildIssue((dir_ / "src").string(), &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << "want: " << c.error << "\ngot:  " << error;
  }
  test::WriteFile(src("pages/p4.txt"), std::string(30, '\n'));
  std::string error;
  EXPECT_FALSE(Build(&error));
  EXPECT_NE(error.find("pages: page 4: "), std::string::npos) << error;
  EXPECT_NE(error.find("p4.txt: 30 lines; a screen has 25"), std::string::npos) << error;
  test::WriteFile(src("pages/p4.txt"), "ok");
  test::WriteFile(src("pages/raw.bin"), std::string(3999, 'x'));
  WriteManifest(manifest_.replace(manifest_.find("pages/p5.txt"), 12, "pages/raw.bin"));
  EXPECT_FALSE(BuildIssue((dir_ / "src").string(), &error));
  EXPECT_NE(error.find("raw.bin: 3999 bytes; a raw screen of 25 rows is 4000"), std::string::npos) << error;
}

// The manifest is read strictly: each mistake is an error at the place of the word at fault,
// "issue.toml:LINE:COLUMN: what", with the known name nearest to a misspelt one. A table
// missing from the top level has no place in the file, and its error names none.
TEST_F(IssueSource, StrictManifestMistakesAtTheirLineAndColumn) {
  struct Case {
    std::string from, to;  // the edit to the good manifest
    std::string error;     // all of the error after the manifest's path
  };
  const Case cases[] = {
      // Unknown keys and tables, with the nearest known one where there is one near enough.
      {"music = ", "titel = \"Issue 1\"\nmusic = ", ":3:1: unknown key 'titel' at the top level"},
      {"pages = [", "pgaes = [", ":1:1: unknown key 'pgaes' at the top level; did you mean 'pages'?"},
      {"last = ", "lats = ", ":35:1: unknown key 'lats' in [[menu]]; did you mean 'last'?"},
      {"  label = \"|07 More\"", "  lable = \"|07 More\"",
       ":42:3: unknown key 'lable' in [[menu.entry]]; did you mean 'label'?"},
      {"name = \"long\"", "name = \"long\"\nknid = \"framed\"",
       ":22:1: unknown key 'knid' in [[article]]; did you mean 'kind'?"},
      {"logo = ", "lgoo = ", ":13:1: unknown key 'lgoo' in [intro]; did you mean 'logo'?"},
      {"[intro]", "[intr]", ":11:2: unknown table [intr]; did you mean [intro]?"},
      {"[[menu]]\nname = \"more\"", "[[menus]]\nname = \"more\"",
       ":49:3: unknown table [[menus]]; did you mean [[menu]]?"},
      {"  [[menu.entry]]\n  label = \" Raw\"", "  [[menu.entries]]\n  label = \" Raw\"",
       ":58:10: unknown table [[menu.entries]]; did you mean [[menu.entry]]?"},
      {"[font.glyphs]", "[font.glyph]", ":7:7: unknown table [font.glyph]; did you mean [font.glyphs]?"},
      // Values of the wrong kind say what was expected.
      {"page = 2\n", "page = \"2\"\n", ":51:8: 'page' in [[menu]] must be a whole number, not a string"},
      {"music = \"music/klv5.img\"", "music = 5", ":3:9: 'music' must be a string, not a whole number"},
      {"info = [\"|14The guide\", \"|11second info\"]", "info = \"|14The guide\"",
       ":39:10: 'info' in [[menu.entry]] must be an array of strings, not a string"},
      {"info = [\"|14The guide\", ", "info = [\"|14The guide\", 7, ",
       ":39:27: 'info' in [[menu.entry]]: item 2 must be a string, not a whole number"},
      {"row = 5", "row = 5.5", ":53:7: 'row' in [[menu]] must be a whole number, not a number with a fraction"},
      {"[intro]", "[[intro]]", ":11:1: 'intro' must be a table ([intro]), not an array of tables"},
      // Missing keys, at their table; a missing table of the top level, at no place.
      {"page = 2\n", "", ":49:1: menu 'more': missing field 'page'"},
      {"[intro]\npicture = \"intro/picture.png\"\nlogo = \"intro/logo.png\"", "",
       ": missing table 'intro' (picture and logo)"},
      // Names given twice, with the first one's line.
      {"name = \"raw\"", "name = \"long\"", ":26:8: article 'long': name: the name is used twice (first on line 21)"},
      {"name = \"more\"", "name = \"guide\"", ":50:8: menu 'guide': name: the name is used twice (first on line 16)"},
      // Targets that name nothing, with the nearest name there is.
      {"  open = \"more\"", "  open = \"mroe\"",
       ":44:10: menu 'main': entry 2: open: no article or menu is named 'mroe'; did you mean 'more'?"},
      {"  open = \"raw\"", "  open = \"rwa\"",
       ":61:10: menu 'more': entry 2: open: no article or menu is named 'rwa'; did you mean 'raw'?"},
      {"  open = \"more\"", "  open = \"elsewhere\"",
       ":44:10: menu 'main': entry 2: open: no article or menu is named 'elsewhere'"},
  };
  const std::string path = src("issue.toml").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::string text = manifest_;
    const auto at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    WriteManifest(text);
    std::string error;
    EXPECT_FALSE(BuildIssue((dir_ / "src").string(), &error));
    EXPECT_EQ(error, path + c.error);
    // The command says the same, and that the work failed.
    const auto r = RunProcess(KLVPACK, {"build", (dir_ / "src").string(), (dir_ / "out").string()}, dir_.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "klvpack: " + path + c.error + "\n");
  }
  // One menu written as a table, not as an array of them.
  WriteManifest(manifest_.substr(0, manifest_.find("[[menu]]")) + "[menu]\nname = \"main\"\npage = 1\n");
  std::string error;
  EXPECT_FALSE(BuildIssue((dir_ / "src").string(), &error));
  EXPECT_EQ(error, path + ":30:1: 'menu' must be an array of tables ([[menu]]), not a table");
  EXPECT_FALSE(fs::exists(dir_ / "out" / "klv5.dat"));
}

// Every source is a regular file within its kind's limit: a FIFO is not waited on, a device
// not read, and a file larger than any of its kind (a hole of that size here) is refused by
// its size before it is read. The error names the file and the reason.
TEST_F(IssueSource, SourcesThatAreNoFilesOrTooLargeAreRefused) {
  using test::FileKind;
  constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
  struct Case {
    std::string file;        // relative to the source directory, as the manifest names it
    std::string manifestAs;  // the manifest's name for it to replace with `file`, if any
    std::function<bool(const fs::path&)> plant;
    std::string error;  // the end of the error
  };
  const auto kind = [](FileKind k) { return [k](const fs::path& p) { return test::PlantKind(p, k); }; };
  const auto sized = [](std::uint64_t size) {
    return [size](const fs::path& p) { return test::PlantSparseFile(p, size); };
  };
  const std::string font = "/usr/share/consolefonts/default8x16.psf.gz";
  const Case cases[] = {
      {"issue.toml", "", kind(FileKind::Fifo), "issue.toml: a FIFO, not a regular file"},
      {"issue.toml", "", sized(4 * kMiB + 1), "issue.toml: larger than 4 MiB, the limit for an issue manifest"},
      {"pages/p5.txt", "", kind(FileKind::Fifo), "p5.txt: a FIFO, not a regular file"},
      {"pages/p5.txt", "", kind(FileKind::DevZero), "p5.txt: a character device, not a regular file"},
      {"pages/p5.txt", "", sized(4 * kMiB + 1), "p5.txt: larger than 4 MiB, the limit for a page"},
      {"articles/guide.txt", "", kind(FileKind::Directory), "guide.txt: a directory, not a regular file"},
      {"articles/raw.bin", "", sized(256 * kMiB + 160), "raw.bin: larger than 256 MiB, the limit for an article"},
      {"music/klv5.img", "", kind(FileKind::DevNull), "klv5.img: a character device, not a regular file"},
      {"music/klv5.img", "", sized(64 * kMiB + 1), "klv5.img: larger than 64 MiB, the limit for a tracker module"},
      {"music/klv5.img", "", sized(32 * kMiB + 1), "klv5.img: larger than 32 MiB, the limit for a module image"},
      {"intro/picture.png", "", kind(FileKind::Fifo), "picture.png: a FIFO, not a regular file"},
      {"intro/logo.png", "", sized(16 * kMiB + 1), "logo.png: larger than 16 MiB, the limit for a picture"},
      {"font.psf", font, kind(FileKind::Fifo), "font.psf: a FIFO, not a regular file"},
      {"font.psf", font, sized(1 * kMiB + 1), "font.psf: larger than 1 MiB, the limit for a font"},
  };
  const test::BlockingGuard guard(30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + ": " + c.error);
    std::string text = manifest_;
    if (!c.manifestAs.empty()) text.replace(text.find(c.manifestAs), c.manifestAs.size(), c.file);
    WriteManifest(text);
    const fs::path path = src(c.file);
    const fs::path keep = dir_ / "kept";
    fs::remove_all(keep);
    if (fs::exists(fs::symlink_status(path))) fs::rename(path, keep);
    if (!c.plant(path)) {
      ADD_FAILURE() << "cannot plant it here";
      continue;
    }
    std::string error;
    EXPECT_FALSE(BuildIssue((dir_ / "src").string(), &error));
    EXPECT_TRUE(error.size() >= c.error.size() &&
                error.compare(error.size() - c.error.size(), c.error.size(), c.error) == 0)
        << error;
    fs::remove_all(path);
    if (fs::exists(fs::symlink_status(keep))) fs::rename(keep, path);
  }
  std::string error;
  EXPECT_TRUE(Build(&error)) << error;  // every source back in its place
}

TEST_F(IssueSource, ExportedAnsiArtBuildsTheSamePages) {
  std::string error;
  auto built = Build(&error);
  ASSERT_TRUE(built) << error;
  ASSERT_TRUE(WriteBuiltIssue(*built, (dir_ / "out").string(), &error)) << error;
  const auto r =
      RunProcess(KLVPACK, {"export", (dir_ / "out").string(), (dir_ / "ans").string(), "--format=ans"}, dir_.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Build again, from the exported pages, named as the manifest's files were.
  std::string text = manifest_;
  for (int p = 1; p <= 9; ++p) {
    const std::string from = "pages/p" + std::to_string(p) + ".txt";
    text.replace(text.find(from), from.size(), (dir_ / "ans" / ("p" + std::to_string(p) + ".ans")).string());
  }
  WriteManifest(text);
  auto again = BuildIssue((dir_ / "src").string(), &error);
  ASSERT_TRUE(again) << error;
  EXPECT_TRUE(std::equal(built->content.begin() + kPagesOffset, built->content.begin() + kArticleIndexOffset,
                         again->content.begin() + kPagesOffset));
  // PNG and text exports too.
  const auto png =
      RunProcess(KLVPACK, {"export", (dir_ / "out").string(), (dir_ / "png").string(), "--format=png"}, dir_.path());
  ASSERT_EQ(png.exitCode, 0) << png.err;
  FrameImage article;
  ASSERT_TRUE(ReadPng((dir_ / "png" / "guide.png").string(), article, &error)) << error;
  EXPECT_EQ(article.width, 720);
  EXPECT_EQ(article.height, 30 * 16);  // the 30 lines written, not the blank one added
  const auto txt =
      RunProcess(KLVPACK, {"export", (dir_ / "out").string(), (dir_ / "txt").string(), "--format=txt"}, dir_.path());
  ASSERT_EQ(txt.exitCode, 0);
  EXPECT_EQ(ReadFile(dir_ / "txt" / "p1.txt").substr(0, 18), "Page 1\nsecond row\n");
}

TEST_F(IssueSource, CheckReportsPlantedFaults) {
  std::string error;
  auto built = Build(&error);
  ASSERT_TRUE(built) << error;
  struct Case {
    std::function<void(std::vector<std::uint8_t>&)> damage;
    bool isError;
    std::string text;
  };
  const std::size_t entry1 = kMenuTableOffset + 1 * kMenuEntryBytes;  // menu 0, record 1: entry 2
  const std::vector<Case> cases = {
      {[](auto& c) { c[kMenuPageOffset] = 0; }, true, "menu 0: page 0 does not exist"},
      {[&](auto& c) { c[entry1 + entry::kTarget] = 9; }, true, "menu 0, entry 2: menu 9 does not exist"},
      {[](auto& c) { c[kMenuLastEntryOffset + 1] = 15; }, true, "menu 1: last entry 15 is not 1 to 14"},
      {[](auto& c) { c[kMenuPageOffset + 4] = 77; }, false, "menu 4 (not reached from menu 0): page 77 does not exist"},
      {[](auto& c) { c.resize(1000); }, true, "the file is 1000 bytes"},
      {[](auto& c) { c[kArticleIndexOffset + 4 * 3] = 0; }, false,
       "menu 1, entry 2: article 2 is not a whole number of lines"},
  };
  for (const Case& k : cases) {
    IssueFiles issue;
    issue.content = built->content;
    k.damage(issue.content);
    ParseContentHeader(issue.content, issue.header, issue.index);
    issue.moduleImage = built->moduleImage;
    issue.hasModule = true;
    bool found = false;
    for (const IssueFinding& f : CheckIssue(issue)) found |= f.error == k.isError && f.text.rfind(k.text, 0) == 0;
    EXPECT_TRUE(found) << k.text;
  }
  // The module image's own checks.
  std::vector<std::uint8_t> image = built->moduleImage;
  image[48] = 40;
  ASSERT_EQ(ModuleImageFindings(image).size(), 1u);
  EXPECT_TRUE(ModuleImageFindings(image)[0].error);
  image = built->moduleImage;
  image.resize(image.size() - 3);
  ASSERT_EQ(ModuleImageFindings(image).size(), 1u);
  EXPECT_TRUE(ModuleImageFindings(image)[0].error);
  EXPECT_TRUE(ModuleImageFindings(built->moduleImage).empty());
}

// The menu slots an issue does not use hold nothing, and check leaves them out: an issue of
// three menus checks clean. A slot that nothing reaches but that holds something is looked at.
TEST_F(IssueSource, CheckLooksAtTheMenusAMenuReachesOrThatHoldSomething) {
  const std::string third = R"(  [[menu.entry]]
  label = " Third"
  selected = ">Third"
  open = "third"

[[menu]]
name = "third"
page = 3
column = 10
row = 4
last = " Esc"
  [[menu.entry]]
  label = " Guide"
  selected = ">Guide"
  open = "guide"
)";
  WriteManifest(manifest_ + third);
  const auto build = RunProcess(KLVPACK, {"build", (dir_ / "src").string(), (dir_ / "out").string()}, dir_.path());
  ASSERT_EQ(build.exitCode, 0) << build.err;
  const auto check = RunProcess(KLVPACK, {"check", (dir_ / "out").string()}, dir_.path());
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_EQ(check.out, (dir_ / "out").string() + ": 0 errors, 0 warnings\n");
  std::string error;
  auto issue = ReadIssueFiles((dir_ / "out").string(), &error);
  ASSERT_TRUE(issue) << error;
  ASSERT_EQ(issue->header.MenuLastEntry[3], 0);  // menus 3 to 5: slots left empty

  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> change;  // to menu 4's slot
    std::vector<std::string> findings;                       // what check says of menu 4
  };
  const std::size_t slot = kMenuTableOffset + 4 * kMenuBytes;
  const std::string unreached = "warning: menu 4 (not reached from menu 0)";
  const std::string unseen = "warning: menu 4: no menu leads to it: the reader never shows it";
  const Case cases[] = {
      {"as build leaves it", [](auto&) {}, {}},
      {"all zero",
       [&](auto& c) {
         c[kMenuPageOffset + 4] = 0;
         std::fill(c.begin() + long(slot), c.begin() + long(slot + kMenuBytes), 0);
       },
       {}},
      {"an entry to choose",
       [&](auto& c) { c[kMenuLastEntryOffset + 4] = 1; },
       {unreached + ", entry 2: column 0 is off the screen", unreached + ", entry 2: row 0 is off the screen",
        unreached + ", entry 2: row 0 should be 2 (entries stand on consecutive rows)", unseen}},
      {"a label",
       [&](auto& c) { c[slot + entry::kLabelNormal] = 'x'; },
       {unreached + ": last entry 0 is not 1 to 14", unseen}},
      {"a target",
       [&](auto& c) { c[slot + entry::kTarget] = 2; },
       {unreached + ": last entry 0 is not 1 to 14", unseen}},
      {"a page that is none",
       [&](auto& c) { c[kMenuPageOffset + 4] = 10; },
       {unreached + ": page 10 does not exist", unreached + ": last entry 0 is not 1 to 14", unseen}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IssueFiles changed = *issue;
    c.change(changed.content);
    ParseContentHeader(changed.content, changed.header, changed.index);
    std::vector<std::string> findings;
    for (const IssueFinding& f : CheckIssue(changed)) findings.push_back((f.error ? "error: " : "warning: ") + f.text);
    std::vector<std::string> want = c.findings;
    std::sort(want.begin(), want.end());
    std::sort(findings.begin(), findings.end());
    EXPECT_EQ(findings, want);
  }
}

// A picture that is no PNG, or a PNG cut short, and a module of a type the issue cannot hold
// are refused in one line of klvpack's own, naming what the file is.
TEST_F(IssueSource, PicturesAndModulesOfOtherKindsAreNamed) {
  WriteManifest(manifest_);
  const std::string png = ReadFile(src("intro/picture.png"));
  std::string xm = "Extended Module: a tune of ours";
  xm.resize(400, '\0');
  struct Case {
    std::string file, bytes, error;
  };
  const Case cases[] = {
      {"intro/picture.png", "GIF89a and more",
       "picture.png: not a PNG file (it does not begin with the PNG signature)"},
      {"intro/picture.png", png.substr(0, png.size() / 2), "picture.png: not a readable PNG ("},
      {"music/klv5.img", xm,
       "klv5.img: an XM module, a type the issue cannot hold: its music must be an S3M, MOD or MTM module, or a module "
       "image"},
      {"music/klv5.img", "IMPM" + std::string(200, '\0'), "klv5.img: an IT module, a type the issue cannot hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const std::string kept = ReadFile(src(c.file));
    test::WriteFile(src(c.file), c.bytes);
    const auto r = RunProcess(KLVPACK, {"build", (dir_ / "src").string(), (dir_ / "out").string()}, dir_.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind("klvpack: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    test::WriteFile(src(c.file), kept);
  }
  test::WriteFile(src("tune.xm"), xm);
  const auto import =
      RunProcess(KLVPACK, {"module", "import", src("tune.xm").string(), (dir_ / "image").string()}, dir_.path());
  EXPECT_EQ(import.exitCode, 1);
  EXPECT_EQ(import.err, "klvpack: " + src("tune.xm").string() +
                            ": an XM module, a type the issue cannot hold: its music must be an S3M, MOD or MTM "
                            "module, or a module image (convert the module to S3M, MOD or MTM in a tracker)\n");
  EXPECT_FALSE(fs::exists(dir_ / "image"));
}

// Loops that do not fit their sample, as original issues may carry them: the image is valid,
// the reader plays them clamped, and klvpack check says so as a warning.
TEST_F(IssueSource, CheckWarnsOfLoopsPlayedClamped) {
  struct Case {
    unsigned start, end;
    std::string warning;
  };
  const Case cases[] = {
      {0, 32, ""},
      {0, 40, "music: instrument 1: the loop (0 to 40) ends past the sample's end (32); clamped: it is played to 32"},
      {32, 40,
       "music: instrument 1: the loop (32 to 40) ends past the sample's end (32) and starts at or after it; "
       "it is played without a loop"},
      {20, 10, "music: instrument 1: the loop (20 to 10) starts after its end; it is played without a loop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    std::vector<std::uint8_t> image = test::TinyModuleImage();
    constexpr std::size_t record = 105 + 1;
    image[record + 51] = std::uint8_t(c.start), image[record + 53] = std::uint8_t(c.end);
    test::WriteFile(src("music/klv5.img"), std::string(image.begin(), image.end()));
    WriteManifest(manifest_);
    const auto build = RunProcess(KLVPACK, {"build", (dir_ / "src").string(), (dir_ / "out").string()}, dir_.path());
    ASSERT_EQ(build.exitCode, 0) << build.err;
    const auto check = RunProcess(KLVPACK, {"check", (dir_ / "out").string()}, dir_.path());
    EXPECT_EQ(check.exitCode, 0) << check.out;
    EXPECT_NE(check.out.find(": 0 errors, "), std::string::npos) << check.out;
    // The music's findings: this warning alone, or none for a loop that fits.
    std::vector<std::string> music;
    std::istringstream lines(check.out);
    for (std::string line; std::getline(lines, line);)
      if (line.find("music:") != std::string::npos) music.push_back(line);
    EXPECT_EQ(music, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{"warning: " + c.warning})
        << check.out;
  }
}

// A tracker module that the reader would refuse, or that cannot be read whole, is refused
// by `module import` and by `build` with the field named, and nothing is written.
TEST_F(IssueSource, ModuleImportRefusesWhatTheReaderCannotPlay) {
  // An MTM whose last order, 252, lies past its 128-entry order table; the file ends soon
  // after the table.
  std::string mtm(66 + 128 + 64, '\0');
  mtm.replace(0, 4, "MTM\x10");
  mtm[27] = char(252);
  mtm[32] = 64, mtm[33] = 4;
  // An S3M of one order and one channel without patterns.
  std::string s3m(0x60 + 1 + 2, '\0');
  s3m.replace(0x2C, 4, "SCRM");
  s3m[0x20] = 1;
  for (int c = 1; c < 32; ++c) s3m[0x40 + std::size_t(c)] = char(255);
  struct Case {
    std::string name, bytes, error;
  };
  const Case cases[] = {
      {"bad.mtm", mtm, "the last order, 252, lies past the 128 entries of the order table"},
      {"bad.s3m", s3m, "no patterns (pattern count 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(src("music/" + c.name), c.bytes);
    const fs::path out = dir_ / ("import-" + c.name);
    const auto import =
        RunProcess(KLVPACK, {"module", "import", src("music/" + c.name).string(), out.string()}, dir_.path());
    EXPECT_EQ(import.exitCode, 1);
    EXPECT_EQ(import.err, "klvpack: " + src("music/" + c.name).string() + ": " + c.error + "\n");
    EXPECT_FALSE(fs::exists(out));
    std::string text = manifest_;
    text.replace(text.find("music/klv5.img"), 14, "music/" + c.name);
    WriteManifest(text);
    const auto build = RunProcess(KLVPACK, {"build", (dir_ / "src").string(), (dir_ / "built").string()}, dir_.path());
    EXPECT_EQ(build.exitCode, 1);
    EXPECT_NE(build.err.find("music: " + src("music/" + c.name).string() + ": " + c.error), std::string::npos)
        << build.err;
    EXPECT_FALSE(fs::exists(dir_ / "built" / "klv5.s3m"));
  }
}

TEST_F(IssueSource, InfoShowsTheTree) {
  std::string error;
  auto built = Build(&error);
  ASSERT_TRUE(built && WriteBuiltIssue(*built, (dir_ / "out").string(), &error)) << error;
  const auto r = RunProcess(KLVPACK, {"info", (dir_ / "out").string()}, dir_.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("menu 0 on page 1, 3 entries"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    menu 1 on page 2, 2 entries"), std::string::npos);
  EXPECT_NE(r.out.find("full-screen article 1"), std::string::npos);
  EXPECT_NE(r.out.find("Soon ▒"), std::string::npos);
  EXPECT_NE(r.out.find("S3M, 4 channels, 1 instruments"), std::string::npos);
}

TEST_F(IssueSource, BrandGivesTheReaderItsLoadingScreen) {
  test::WriteFile(src("loading.txt"), "|14   LOADING SCREEN OF THE TEST ISSUE");
  const fs::path once = dir_ / "klv5-once", twice = dir_ / "klv5-branded";
  auto r = RunProcess(KLVPACK, {"brand", KLV5_READER, src("loading.txt").string(), once.string()}, dir_.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Branding again replaces the screen rather than adding one.
  r = RunProcess(KLVPACK, {"brand", once.string(), src("loading.txt").string(), twice.string()}, dir_.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(fs::file_size(twice), fs::file_size(once));
  const std::string tail = ReadFile(twice).substr(fs::file_size(twice) - 3528, 8);
  EXPECT_EQ(tail, "KLV5LOAD");
  test::ReaderHarness h(twice.string(), "branded");
  h.WriteFixture();
  const auto run = h.Run("wait 3\nsnap loading\nwait 2\nkey Esc\n", {"/novga"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(h.Row("loading", 1), "   LOADING SCREEN OF THE TEST ISSUE");
  EXPECT_EQ(h.Attribute("loading", 4, 1), 0x0E);
  // A klv5.exe in the issue directory carries the screen of that issue instead.
  std::vector<std::uint8_t> exe(5000, 0);
  for (std::size_t i = exe.size() - 3520; i < exe.size(); i += 2) exe[i] = 'E', exe[i + 1] = 0x4F;
  std::ofstream(h.dir() / "klv5.exe", std::ios::binary).write(reinterpret_cast<const char*>(exe.data()), 5000);
  ASSERT_EQ(h.Run("wait 3\nsnap loading\nwait 2\nkey Esc\n", {"/novga"}).exitCode, 0);
  EXPECT_EQ(h.Row("loading", 1), std::string(80, 'E'));
  EXPECT_EQ(h.Attribute("loading", 1, 1), 0x4F);
}

}  // namespace
}  // namespace klv5
