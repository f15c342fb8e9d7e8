// SPDX-License-Identifier: GPL-2.0-or-later
// How the html, source and web exports write their output folder, run as the built klvpack:
// links planted there are replaced, never written through (a victim file and folder outside
// stay as they were); a failure halfway (a full disk) leaves the folder as it was and nothing
// beside it; and a message names the file in the output folder and what is wrong with it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixture_issue.h"
#include "tests/support/host_file_kinds.h"
#include "tests/support/process.h"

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

// The names in `dir`, sorted.
std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A scratch folder with the fixture issue, a victim file and folder outside the output folder,
// and the output folder `out` holding a file of the user's.
class ExportOutput : public ::testing::Test {
 protected:
  ExportOutput() : dir_("exportout") {
    std::string error;
    EXPECT_TRUE(test::WriteIssue(issue().string(), test::FixtureContent(), &error)) << error;
    Write(victim(), "the user's own file\n");
    Write(victimDir() / "kept.txt", "the user's own folder\n");
    Write(out() / "notes.txt", "the user's notes\n");
  }

  fs::path issue() const { return dir_ / "issue"; }
  fs::path victim() const { return dir_ / "elsewhere" / "victim.txt"; }
  fs::path victimDir() const { return dir_ / "elsewhere" / "folder"; }
  fs::path out() const { return dir_ / "work" / "out"; }
  std::string Elsewhere() const { return TreeListing(dir_ / "elsewhere") + ReadFile(victim()); }

  ProcessResult Export(const std::string& format, long fileSizeLimit = -1, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"export", "--format=" + format, issue().string(), out().string()};
    args.insert(args.end(), more.begin(), more.end());
    ProcessOptions options;
    options.fileSizeLimit = fileSizeLimit;
    options.timeLimitSeconds = 120;
    return RunProcess(KLVPACK, args, dir_.path(), options);
  }

  // A site folder for --format=web whose compiled reader is `wasmBytes` long.
  std::string FakeSite(std::size_t wasmBytes) {
    const fs::path site = dir_ / "site";
    Write(site / "index.html", "<!doctype html><title>klv5</title>\n");
    Write(site / "klv5.js", "var createKlv5;\n");
    Write(site / "klv5.wasm", std::string(wasmBytes, 'w'));
    return "--web-dir=" + site.string();
  }

  TempDir dir_;
};

TEST_F(ExportOutput, HtmlFontsReplaceLinksInsteadOfWritingThroughThem) {
  const fs::path dangling = dir_ / "elsewhere" / "created-by-the-export.woff";
  fs::create_symlink(victim(), out() / "klv5-vga9.woff");
  fs::create_symlink(dangling, out() / "klv5-vga8.woff");
  ASSERT_TRUE(test::PlantKind(out() / "klv5-ansi2.woff", test::FileKind::Fifo));
  const std::string before = Elsewhere();

  const ProcessResult r = Export("html");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Elsewhere(), before) << "a file outside the site was written";
  EXPECT_FALSE(fs::exists(fs::symlink_status(dangling)));
  for (const char* font : {"klv5-vga9.woff", "klv5-vga8.woff", "klv5-ansi2.woff"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out() / font))) << font;
    EXPECT_GT(fs::file_size(out() / font), 0u) << font;
    EXPECT_NE(r.out.find((out() / font).string() + "\n"), std::string::npos) << font << " not listed";
  }
  EXPECT_EQ(ReadFile(out() / "notes.txt"), "the user's notes\n");
  EXPECT_EQ(NamesIn(out().parent_path()), std::vector<std::string>{"out"}) << "a temporary folder was left";
}

// Each folder a source export writes, planted as a link to a folder outside or as a file.
struct PlantedFolder {
  const char* folder;
  bool link;  // else a file
};

class SourceExportFolders : public ExportOutput, public ::testing::WithParamInterface<PlantedFolder> {};

TEST_P(SourceExportFolders, AreNeverWrittenThroughAndAreNamedWhenInTheWay) {
  const PlantedFolder& c = GetParam();
  const fs::path planted = out() / c.folder;
  if (c.link) fs::create_directory_symlink(victimDir(), planted);
  else Write(planted, "a file of the user's\n");
  const std::string before = Elsewhere(), outBefore = TreeListing(out());

  const ProcessResult r = Export("source");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(Elsewhere(), before) << "the export wrote outside its output folder";
  EXPECT_EQ(TreeListing(out()), outBefore) << "a failed export changed its output folder";
  EXPECT_EQ(NamesIn(out().parent_path()), std::vector<std::string>{"out"}) << "a temporary folder was left";
  // The message names the planted name as the user knows it and what stands there.
  EXPECT_NE(r.err.find(planted.string() + ": " + (c.link ? "a link, not a folder" : "a file, not a folder")),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find(".part"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("out.klv5-export"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Planted, SourceExportFolders,
                         ::testing::Values(PlantedFolder{"font", true}, PlantedFolder{"intro", true},
                                           PlantedFolder{"music", true}, PlantedFolder{"articles", true},
                                           PlantedFolder{"pages", true}, PlantedFolder{"font", false},
                                           PlantedFolder{"pages", false}),
                         [](const auto& info) {
                           return std::string(info.param.folder) + (info.param.link ? "_link" : "_file");
                         });

TEST_F(ExportOutput, SourceExportMergesIntoTheFoldersThatAreThere) {
  Write(out() / "font" / "mine.txt", "kept\n");
  const ProcessResult r = Export("source");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(out() / "font" / "mine.txt"), "kept\n");
  EXPECT_TRUE(fs::is_regular_file(out() / "font" / "ansi2.psf"));
  EXPECT_TRUE(fs::is_regular_file(out() / "issue.toml"));
  EXPECT_NE(r.out.find((out() / "font" / "ansi2.psf").string() + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(NamesIn(out().parent_path()), std::vector<std::string>{"out"});
}

// An export that fails halfway, as on a full disk: every file past the size limit fails. The
// output folder (holding an earlier export of the same names) is left exactly as it was.
TEST_F(ExportOutput, AFailureHalfwayLeavesTheOutputFolderAsItWas) {
  struct Case {
    const char* format;
    long limit;
  };
  const std::string site = FakeSite(200000);
  for (const Case c : {Case{"web", 100000}, Case{"html", 12000}, Case{"source", 2000}}) {
    SCOPED_TRACE(c.format);
    fs::remove_all(out());
    Write(out() / "notes.txt", "the user's notes\n");
    Write(out() / "index.html", "an earlier export\n");
    const std::string before = TreeListing(out()) + ReadFile(out() / "index.html");
    const ProcessResult r =
        Export(c.format, c.limit, c.format == std::string("web") ? std::vector{site} : std::vector<std::string>{});
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_EQ(TreeListing(out()) + ReadFile(out() / "index.html"), before);
    EXPECT_EQ(NamesIn(out().parent_path()), std::vector<std::string>{"out"}) << "a temporary folder was left";
    EXPECT_NE(r.err.find(out().string() + "/"), std::string::npos) << "the message names no file of OUT: " << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("out.klv5-export"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("fontTools"), std::string::npos) << r.err;
  }
}

TEST_F(ExportOutput, ANewOutputFolderAppearsWholeOrNotAtAll) {
  fs::remove_all(out());
  const std::string site = FakeSite(200000);
  EXPECT_NE(Export("web", 100000, {site}).exitCode, 0);
  EXPECT_FALSE(fs::exists(out()));
  EXPECT_TRUE(NamesIn(out().parent_path()).empty()) << "a temporary folder was left";
  const ProcessResult r = Export("web", -1, {site});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(fs::file_size(out() / "klv5.wasm"), 200000u);
  EXPECT_NE(r.out.find((out() / "klv5.dat").string() + "\n"), std::string::npos) << r.out;
  // The folder has the permissions mkdir gives, not a temporary folder's 0700.
  const auto perms = fs::status(out()).permissions();
  EXPECT_NE(perms & fs::perms::group_read, fs::perms::none);
}

TEST_F(ExportOutput, HtmlNamesTheSiteFileThatCannotBeWritten) {
  // A folder where the site's font goes: the message names it, not the font it copies.
  fs::create_directory(out() / "klv5-vga9.woff");
  const ProcessResult r = Export("html");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find((out() / "klv5-vga9.woff").string() + ": a folder stands where the export writes a file"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("fontTools"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_directory(out() / "klv5-vga9.woff"));
  EXPECT_FALSE(fs::exists(out() / "index.html"));
}

// klvpack new on a dangling link, and on a path under a file: the message names what the
// user gave and what is wrong with it, and nothing is made through the link.
TEST_F(ExportOutput, NewNamesTheFolderItCannotMake) {
  const fs::path target = dir_ / "elsewhere" / "made-through-a-link";
  fs::create_symlink(target, dir_ / "work" / "linked");
  ProcessResult r = RunProcess(KLVPACK, {"new", (dir_ / "work" / "linked").string()}, dir_.path());
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.err, "klvpack: " + (dir_ / "work" / "linked").string() + ": a link to " + target.string() +
                       ", which does not exist; klvpack new makes a new folder, not one through a link\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
  r = RunProcess(KLVPACK, {"new", (out() / "notes.txt" / "issue").string()}, dir_.path());
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find((out() / "notes.txt" / "issue" / "issue.toml").string() + ": Not a directory"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find(".part"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace klv5
