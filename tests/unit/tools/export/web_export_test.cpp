// SPDX-License-Identifier: GPL-2.0-or-later
// klvpack export --format=web: the web edition's site folder and an issue copied into one
// folder, run as the built program on a site folder of a few bytes a file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fixture_issue.h"
#include "tests/support/host_file_kinds.h"
#include "tests/support/process.h"
#include "tools/export/web_export.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;
using test::ProcessOptions;
using test::ProcessResult;
using test::ReadFile;
using test::RunProcess;
using test::TempDir;
using test::TreeListing;

void Write(const fs::path& path, const std::string& bytes) { test::WriteFile(path, bytes); }

// The files `make web` puts in the site folder, each with contents of its own (the
// compiled reader's with bytes a text copy would mangle).
const std::vector<std::pair<std::string, std::string>>& SiteFiles() {
  static const std::vector<std::pair<std::string, std::string>> files = {
      {"index.html", "<!doctype html><title>klv5</title>\n"},
      {"klv5-page.js", "// page\n"},
      {"klv5-page.css", "canvas{}\n"},
      {"klv5-music.js", "// music\n"},
      {"klv5.js", "var createKlv5;\n"},
      {"klv5.wasm", std::string("\0asm\1\0\0\0\r\n\x1a\xff", 12)},
      {"klv5-mixer.js", "// mixer\n"},
      {"klv5-mixer-worklet.js", "// worklet\n"},
      {"klv5-mixer.wasm", std::string("\0asm\1\0\0\0", 8)},
  };
  return files;
}

// A scratch directory with a site folder, the fixture issue and room for the output.
struct Scratch {
  Scratch() : dir("webexport") {
    for (const auto& [name, bytes] : SiteFiles()) Write(site() / name, bytes);
    std::string error;
    EXPECT_TRUE(test::WriteIssue(issue().string(), test::FixtureContent(), &error)) << error;
  }

  fs::path site() const { return dir / "site"; }
  fs::path issue() const { return dir / "issue"; }
  fs::path out() const { return dir / "out"; }

  // klvpack with these arguments in the scratch directory, KLV5_WEB_DIR set to
  // `webDirEnvironment` (empty: as if unset).
  ProcessResult Klvpack(const std::vector<std::string>& args, const std::string& webDirEnvironment = "") const {
    ProcessOptions options;
    options.environment = {"KLV5_WEB_DIR=" + webDirEnvironment};
    return RunProcess(KLVPACK, args, dir.path(), options);
  }
  ProcessResult Export(const std::string& webDir = "site", const std::string& output = "out") const {
    return Klvpack({"export", "--format=web", "--web-dir=" + webDir, "issue", output});
  }

  TempDir dir;
};

class WebExport : public ::testing::Test, protected Scratch {};

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(WebExport, CopiesEverySiteFileAndTheIssueByteForByte) {
  // Besides the site's own files: a subfolder and a link to it, a link to one of its files,
  // and files of an issue's names, which are not the site's.
  Write(site() / "node_modules" / "chiptune3.js", "not the site's");
  fs::create_symlink("node_modules", site() / "modules");
  fs::create_symlink("klv5.js", site() / "alias.js");
  Write(site() / "klv5.dat", "an old issue");
  Write(site() / "KLV5.S3M", "an old module");
  Write(site() / "klvsave0.bin", std::string(160, 'x'));

  const ProcessResult r = Export();
  ASSERT_EQ(r.exitCode, 0) << r.err;

  std::vector<std::string> expected = {"alias.js", "klv5.dat", "klv5.s3m"};
  for (const auto& [name, bytes] : SiteFiles()) {
    SCOPED_TRACE(name);
    expected.push_back(name);
    EXPECT_EQ(ReadFile(out() / name), bytes);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out() / name)));
  }
  std::sort(expected.begin(), expected.end());
  // The fixture's klv5.cfg stays behind: the browser keeps each visitor's set-up.
  EXPECT_EQ(Names(out()), expected);
  EXPECT_EQ(ReadFile(out() / "alias.js"), ReadFile(site() / "klv5.js"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out() / "alias.js")));
  EXPECT_EQ(ReadFile(out() / "klv5.dat"), ReadFile(issue() / "klv5.dat"));
  EXPECT_EQ(ReadFile(out() / "klv5.s3m"), ReadFile(issue() / "klv5.s3m"));
  // Readable by a web server that runs as another user (under the usual umask).
  struct stat st {};
  ASSERT_EQ(::stat((out() / "klv5.wasm").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IROTH, 0u) << std::oct << st.st_mode;

  // One line a file written, as the other formats print them; and a word on the set-up.
  std::vector<std::string> listed, printed;
  for (const std::string& name : Names(out())) listed.push_back("out/" + name);
  for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    printed.push_back(r.out.substr(at, end - at));
  std::sort(printed.begin(), printed.end());
  EXPECT_EQ(printed, listed);
  EXPECT_EQ(r.err, "klvpack: note: issue/klv5.cfg is not copied: each visitor's sound set-up stays in their browser\n");

  // The copy is an issue the toolkit reads.
  const ProcessResult check = Klvpack({"check", "out"});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

TEST_F(WebExport, TakesTheIssuesFilesInAnyCaseUnderTheNamesThePageAsksFor) {
  fs::rename(issue() / "klv5.dat", issue() / "KLV5.DAT");
  fs::rename(issue() / "klv5.s3m", issue() / "Klv5.S3m");
  const ProcessResult r = Export();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(out() / "klv5.dat"), ReadFile(issue() / "KLV5.DAT"));
  EXPECT_EQ(ReadFile(out() / "klv5.s3m"), ReadFile(issue() / "Klv5.S3m"));
  EXPECT_FALSE(fs::exists(out() / "KLV5.DAT"));
}

TEST_F(WebExport, AnIssueWithoutASoundSetUpExportsQuietly) {
  fs::remove(issue() / "klv5.cfg");
  const ProcessResult r = Export();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// The page shows the loading screen that the native reader shows for the issue's folder:
// the tail of the issue's own klv5.exe, else the screen branded into a reader beside it; the
// site's own screen file when the folder has neither.
TEST_F(WebExport, TheLoadingScreenIsTheOneTheNativeReaderShowsForTheIssue) {
  Write(site() / kWebLoadingScreenFile, "KLV5LOAD" + std::string(3520, 's'));
  std::string screen(3520, '\0');
  for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = char(0x20 + i % 90);
  const std::string marked = "KLV5LOAD" + screen;
  struct Case {
    const char* what;
    std::function<void()> setUp;
    std::string expected;
  } cases[] = {
      {"neither", [] {}, "KLV5LOAD" + std::string(3520, 's')},
      {"a reader branded beside the issue",
       [&] {
         Write(issue() / "klv5",
               "\x7f"
               "ELF..." +
                   marked);
       },
       marked},
      {"the issue's klv5.exe, before the reader", [&] { Write(issue() / "KLV5.EXE", "MZ and code" + screen); }, marked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.setUp();
    const ProcessResult r = Export();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(out() / kWebLoadingScreenFile), c.expected);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), long(SiteFiles().size()) + 3) << r.out;
  }
}

void Remove(const fs::path& dir, const std::string& name) { fs::remove(dir / name); }

// The one line of a failed run: "klvpack: " and the message, which starts as `start` does.
// A failure with the message that starts so, alone on stderr; 1 for failed work, 2 for an option
// given what it does not take.
void ExpectFailure(const ProcessResult& r, const std::string& start, int exitCode = 1) {
  EXPECT_EQ(r.exitCode, exitCode);
  EXPECT_EQ(r.err.rfind("klvpack: " + start, 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.out, "");
}

// A site folder or an issue that cannot be exported: the message, and nothing written,
// neither into a new output folder nor into an existing one.
TEST(WebExportRefusal, SaysWhyAndWritesNothing) {
  const struct {
    const char* name;
    std::function<void(const fs::path& dir)> spoil;  // given the scratch directory
    std::string webDir;                              // --web-dir, relative to it
    std::string message;                             // how it starts
  } cases[] = {
      {"no site folder", [](const fs::path&) {}, "nowhere",
       "nowhere: no such folder (the web edition's site folder, from --web-dir); build the web edition with "
       "'make web' in klv5's sources, or name its site folder with --web-dir=DIR"},
      {"site folder is a file", [](const fs::path& d) { Write(d / "file", "x"); }, "file",
       "file: not a folder (the web edition's site folder, from --web-dir)"},
      {"no page", [](const fs::path& d) { Remove(d / "site", "index.html"); }, "site",
       "site: no index.html (the web edition's site folder, from --web-dir); build the web edition with "
       "'make web' in klv5's sources, or name its site folder with --web-dir=DIR"},
      {"no compiled reader", [](const fs::path& d) { Remove(d / "site", "klv5.wasm"); }, "site",
       "site: no klv5.wasm (the web edition's site folder"},
      {"no reader script", [](const fs::path& d) { Remove(d / "site", "klv5.js"); }, "site",
       "site: no klv5.js (the web edition's site folder"},
      {"compiled reader is a folder",
       [](const fs::path& d) {
         Remove(d / "site", "klv5.wasm");
         Write(d / "site" / "klv5.wasm" / "x", "x");
       },
       "site", "site: no klv5.wasm (the web edition's site folder"},
      {"link to a file outside",
       [](const fs::path& d) {
         Write(d / "secret", "private");
         fs::create_symlink(d / "secret", d / "site" / "extra.js");
       },
       "site", "site/extra.js: a link out of the site folder, to "},
      {"relative link outside",
       [](const fs::path& d) {
         Write(d / "secret", "private");
         fs::create_symlink("../secret", d / "site" / "extra.js");
       },
       "site", "site/extra.js: a link out of the site folder, to "},
      {"link into a folder whose name starts as the site's",
       [](const fs::path& d) {
         Write(d / "site-other" / "x.js", "private");
         fs::create_symlink("../site-other/x.js", d / "site" / "x.js");
       },
       "site", "site/x.js: a link out of the site folder, to "},
      {"link to a folder outside", [](const fs::path& d) { fs::create_symlink(d / "issue", d / "site" / "data"); },
       "site", "site/data: a link out of the site folder, to "},
      {"compiled reader linked from outside",
       [](const fs::path& d) {
         fs::rename(d / "site" / "klv5.wasm", d / "klv5.wasm");
         fs::create_symlink(d / "klv5.wasm", d / "site" / "klv5.wasm");
       },
       "site", "site/klv5.wasm: a link out of the site folder, to "},
      {"link that leads nowhere", [](const fs::path& d) { fs::create_symlink("gone.js", d / "site" / "extra.js"); },
       "site", "site/extra.js: a link that leads nowhere"},
      {"FIFO in the site",
       [](const fs::path& d) { ASSERT_TRUE(test::PlantKind(d / "site" / "pipe.js", test::FileKind::Fifo)); }, "site",
       "site/pipe.js: a FIFO, not a regular file"},
      {"issue without content", [](const fs::path& d) { Remove(d / "issue", "klv5.dat"); }, "site",
       "issue: no klv5.dat"},
      {"issue cut short",
       [](const fs::path& d) {
         const std::string packed = ReadFile(d / "issue" / "klv5.dat");
         Write(d / "issue" / "klv5.dat", packed.substr(0, packed.size() / 2));
       },
       "site", "issue/klv5.dat: damaged: "},
      {"issue without music", [](const fs::path& d) { Remove(d / "issue", "klv5.s3m"); }, "site",
       "issue: no klv5.s3m; the reader needs one"},
      {"source is a saved article",
       [](const fs::path& d) {
         fs::remove_all(d / "issue");
         Write(d / "issue", std::string(160, ' '));
       },
       "site", "issue: not an issue directory; --format=web takes one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    c.spoil(scratch.dir.path());

    ExpectFailure(scratch.Export(c.webDir, "out"), c.message);
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch.out())));

    Write(scratch.dir / "kept" / "index.html", "the owner's page");
    Write(scratch.dir / "kept" / "klv5.dat", "the owner's issue");
    const std::string before = TreeListing(scratch.dir / "kept");
    ExpectFailure(scratch.Export(c.webDir, "kept"), c.message);
    EXPECT_EQ(TreeListing(scratch.dir / "kept"), before);
  }
}

// An existing output folder, as every format treats it: the files of the names the export
// writes are replaced (a link among them as well, without writing through it), the others
// are left as they are.
TEST(WebExportExistingFolder, ReplacesItsOwnNamesAndKeepsTheRestAsTheOtherFormatsDo) {
  const struct {
    const char* format;
    const char* replaced;  // a name the export writes
    const char* linked;    // another one, a link to a file elsewhere
  } cases[] = {
      {"web", "index.html", "klv5.s3m"},
      {"web", "klv5.dat", "klv5.wasm"},
      {"png", "page1.png", "page2.png"},
      {"txt", "page1.txt", "article00.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.replaced);
    Scratch scratch;
    const fs::path out = scratch.out();
    Write(out / c.replaced, "old");
    Write(out / "notes.txt", "the owner's notes");
    Write(out / "klv5.cfg", "the owner's set-up");
    Write(scratch.dir / "elsewhere", "not to be written");
    fs::create_symlink(scratch.dir / "elsewhere", out / c.linked);

    std::vector<std::string> args = {"export", std::string("--format=") + c.format, "issue", "out"};
    if (std::string(c.format) == "web") args.push_back("--web-dir=site");
    const ProcessResult r = scratch.Klvpack(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(ReadFile(out / c.replaced), "old");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / c.linked)));
    EXPECT_EQ(ReadFile(scratch.dir / "elsewhere"), "not to be written");
    EXPECT_EQ(ReadFile(out / "notes.txt"), "the owner's notes");
    EXPECT_EQ(ReadFile(out / "klv5.cfg"), "the owner's set-up");
  }
}

TEST(WebExportOptions, WebDirIsForTheWebAloneAndFormatsAreNamed) {
  Scratch scratch;
  ExpectFailure(scratch.Klvpack({"export", "--format=png", "--web-dir=site", "issue", "out"}),
                "--web-dir is for --format=web alone", 2);
  ExpectFailure(scratch.Klvpack({"export", "--format=pdf", "issue", "out"}),
                "--format takes png, ans, txt, web, source or html, not 'pdf'", 2);
  EXPECT_FALSE(fs::exists(scratch.out()));
}

TEST_F(WebExport, RefusesToExportIntoTheSiteFolder) {
  fs::create_symlink("site", dir / "site-link");
  const std::string before = TreeListing(site());
  for (const char* output : {"site", "site/", "./site", "site-link"}) {
    SCOPED_TRACE(output);
    ExpectFailure(Export("site", output),
                  std::string(output) + ": the web edition's site folder itself; export into another folder");
    EXPECT_EQ(TreeListing(site()), before);
  }
}

TEST_F(WebExport, TakesTheSiteFromTheEnvironmentUnlessTheOptionNamesOne) {
  fs::create_directories(dir / "empty");
  const std::string empty = (dir / "empty").string(), full = site().string();
  // The environment's site, when no option names one.
  const ProcessResult fromEnvironment = Klvpack({"export", "--format=web", "issue", "out"}, full);
  ASSERT_EQ(fromEnvironment.exitCode, 0) << fromEnvironment.err;
  EXPECT_EQ(ReadFile(out() / "klv5.wasm"), ReadFile(site() / "klv5.wasm"));
  fs::remove_all(out());
  // The option wins, both ways: a named folder that is no site is not passed over for another.
  const ProcessResult optionWins = Klvpack({"export", "--format=web", "--web-dir=site", "issue", "out"}, empty);
  EXPECT_EQ(optionWins.exitCode, 0) << optionWins.err;
  fs::remove_all(out());
  ExpectFailure(Klvpack({"export", "--format=web", "--web-dir=empty", "issue", "out"}, full),
                "empty: no index.html (the web edition's site folder, from --web-dir)");
  ExpectFailure(Klvpack({"export", "--format=web", "issue", "out"}, empty),
                empty + ": no index.html (the web edition's site folder, from KLV5_WEB_DIR)");
  EXPECT_FALSE(fs::exists(out()));
}

TEST(WebSiteSearch, TakesThePlacesInTheirOrder) {
  TempDir dir("websearch");
  fs::create_directories(dir / "installed");
  fs::create_directories(dir / "built");
  const std::string installed = (dir / "installed").string(), built = (dir / "built").string();
  const std::string missing = (dir / "missing").string();
  struct Case {
    WebSiteSearch search;
    std::string dir, from;
  } cases[] = {
      {{"opt", "env", installed, built}, "opt", "--web-dir"},
      // The option and the environment are taken as they are, there or not.
      {{missing, "env", installed, built}, missing, "--web-dir"},
      {{"", "env", installed, built}, "env", "KLV5_WEB_DIR"},
      {{"", "", installed, built}, installed, "the installed web edition"},
      {{"", "", missing, built}, built, "the web build"},
      {{"", "", "", built}, built, "the web build"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    std::string error;
    const auto site = LocateWebSite(c.search, &error);
    ASSERT_TRUE(site) << error;
    EXPECT_EQ(site->dir, c.dir);
    EXPECT_EQ(site->from, c.from);
  }
}

// An installed klvpack (a copy outside its build tree) never looks in the build tree for a
// site, and without an installed one says how to get one.
TEST(WebSiteSearch, AnInstalledKlvpackLooksOnlyWhereItIsInstalled) {
  TempDir dir("websearch-installed");
  fs::create_directories(dir / "bin");
  fs::copy_file(KLVPACK, dir / "bin" / "klvpack");
  fs::permissions(dir / "bin" / "klvpack", fs::perms(0755));
  std::string error;
  ASSERT_TRUE(test::WriteIssue((dir / "issue").string(), test::FixtureContent(), &error)) << error;
  const ProcessResult r = RunProcess(
      "/usr/bin/env",
      {"-u", "KLV5_WEB_DIR", (dir / "bin" / "klvpack").string(), "export", "--format=web", "issue", "out"}, dir.path());
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.err.find("build-web"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("this klvpack was installed without the web edition's site; build it with 'make web' in klv5's "
                       "sources and name its site folder with --web-dir=DIR or KLV5_WEB_DIR"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(WebSiteSearch, WithoutASiteSaysWhereItLookedAndHowToMakeOne) {
  TempDir dir("websearch");
  const std::string installed = (dir / "share-web").string(), built = (dir / "build-web-site").string();
  Write(dir / "build-web-site", "a file, not a folder");
  std::string error;
  EXPECT_FALSE(LocateWebSite({"", "", installed, built}, &error));
  EXPECT_EQ(error, "no web edition to copy (not in " + installed + " nor in " + built +
                       "); build the web edition with 'make web' in klv5's sources, or name its site folder with "
                       "--web-dir=DIR or KLV5_WEB_DIR");
}

}  // namespace
}  // namespace klv5
