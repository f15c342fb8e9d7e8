// SPDX-License-Identifier: GPL-2.0-or-later
// klvpack new: the starter issue builds, checks clean and runs in the reader to its menu;
// and the keys klvpack preview types to bring a restarted reader back to its menu.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/process.h"
#include "tools/formats/psf_font.h"
#include "tools/preview/issue_preview.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::RunProcess;
using test::TempDir;

ProcessResult Klvpack(const std::vector<std::string>& args, const TempDir& dir) {
  return RunProcess(KLVPACK, args, dir.path());
}

// klv5.cfg choosing no sound card, so the reader asks nothing before its intro.
void WriteNoSoundConfig(const fs::path& dir) {
  const std::int16_t words[7] = {4, -1, -1, -1, -1, std::int16_t(44100), 0};
  std::ofstream out(dir / "klv5.cfg", std::ios::binary);
  for (std::int16_t w : words) out.put(char(w & 0xFF)).put(char((w >> 8) & 0xFF));
}

TEST(StarterIssue, BuildsChecksCleanAndRunsToItsMenu) {
  TempDir dir("starter");
  const ProcessResult made = Klvpack({"new", "src"}, dir);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const ProcessResult built = Klvpack({"build", "src", "out"}, dir);
  ASSERT_EQ(built.exitCode, 0) << built.err;
  EXPECT_EQ(built.err, "") << "the starter builds without a warning";
  // One short summary of what was built, with the sizes of the files written; none with --quiet.
  auto grouped = [](std::uintmax_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i)
      out += (i > 0 && (digits.size() - i) % 3 == 0 ? "," : "") + digits.substr(i, 1);
    return out;
  };
  const std::vector<std::string> summary = test::Lines(built.out);
  ASSERT_EQ(summary.size(), 2u) << built.out;
  EXPECT_EQ(summary[0].rfind("built out: 2 menus, 9 pages, 4 articles (", 0), 0u) << summary[0];
  EXPECT_NE(summary[0].find("music: MOD, 4 channels"), std::string::npos) << summary[0];
  EXPECT_EQ(summary[1], "  klv5.dat " + grouped(std::filesystem::file_size(dir / "out" / "klv5.dat")) +
                            " bytes (146,210 unpacked), klv5.s3m " +
                            grouped(std::filesystem::file_size(dir / "out" / "klv5.s3m")) + " bytes; 0 warnings");
  const ProcessResult quiet = Klvpack({"build", "--quiet", "src", "out"}, dir);
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");

  const ProcessResult checked = Klvpack({"check", "out"}, dir);
  EXPECT_EQ(checked.exitCode, 0) << checked.out;
  // Of the six menu slots the starter fills two; the empty ones that no menu reaches are no
  // fault of it.
  EXPECT_NE(checked.out.find("0 errors, 0 warnings"), std::string::npos) << checked.out;
  for (const std::string& line : test::Lines(checked.out)) {
    EXPECT_NE(line.rfind("warning: ", 0), 0u) << line;
    EXPECT_NE(line.rfind("error: ", 0), 0u) << line;
  }

  WriteNoSoundConfig(dir / "out");
  std::ofstream(dir / "script.txt")
      << "until the main menu\nsnap menu\nkey Down*3\nkey Enter\nuntil a second menu\nsnap more\n";
  const ProcessResult run =
      RunProcess(KLV5_READER,
                 {"--dir=" + (dir / "out").string(), "--display=headless", "--script=" + (dir / "script.txt").string(),
                  "--dump-dir=" + (dir / "dump").string()},
                 dir.path(), -1, 60);
  ASSERT_EQ(run.exitCode, 3) << run.err;  // the end of the script ends the run
  ASSERT_EQ(run.err, "headless: script ended\n");
  const std::string menu = test::ReadFile(dir / "dump" / "menu.txt");
  EXPECT_NE(test::DumpRow(menu, 2).find("the main menu"), std::string::npos) << menu;
  EXPECT_NE(test::DumpRow(menu, 11).find("► Welcome"), std::string::npos) << menu;
  EXPECT_NE(test::DumpRow(menu, 14).find("· More"), std::string::npos) << menu;
  const std::string more = test::ReadFile(dir / "dump" / "more.txt");
  EXPECT_NE(test::DumpRow(more, 2).find("a second menu"), std::string::npos) << more;
  EXPECT_NE(test::DumpRow(more, 11).find("► Menus and entries"), std::string::npos) << more;
}

// The starter's sources are of both kinds and its font is its own, with the pager bar's cells.
TEST(StarterIssue, SourcesAreTextAndAnsiArtWithAFontOfTheirOwn) {
  TempDir dir("starter-files");
  ASSERT_EQ(Klvpack({"new", "src"}, dir).exitCode, 0);
  const std::string manifest = test::ReadFile(dir / "src" / "issue.toml");
  for (const char* name : {"pages/p1-main.txt", "pages/p2-more.ans", "articles/welcome.txt", "articles/making.ans"}) {
    EXPECT_NE(manifest.find(name), std::string::npos) << name;
    EXPECT_TRUE(fs::is_regular_file(dir / "src" / name)) << name;
  }
  const std::string ans = test::ReadFile(dir / "src" / "pages" / "p2-more.ans");
  EXPECT_NE(ans.find("\x1b["), std::string::npos) << "ANSI art has escape sequences";
  EXPECT_NE(ans.find("SAUCE00"), std::string::npos);

  const std::string psf = test::ReadFile(dir / "src" / "font" / "starter.psf");
  std::string why;
  const auto font = ReadPsfFont(std::vector<std::uint8_t>(psf.begin(), psf.end()), &why);
  ASSERT_TRUE(font) << why;
  auto drawn = [&](int code) {
    for (int row = 0; row < 16; ++row)
      if ((*font)[std::size_t(code * 16 + row)]) return true;
    return false;
  };
  for (int c = '!'; c <= '~'; ++c) EXPECT_TRUE(drawn(c)) << "character " << c;
  for (int c : {0x90, 0x91, 0xB3, 0xC4, 0xDA, 0xBF, 0xC0, 0xD9, 0xDB, 0xDC, 0xDF, 0x10, 0xFA})
    EXPECT_TRUE(drawn(c)) << c;
  EXPECT_FALSE(drawn(' '));
}

TEST(StarterIssue, NewLeavesAnExistingDirectoryAlone) {
  TempDir dir("starter-taken");
  fs::create_directories(dir / "src");
  std::ofstream(dir / "src" / "issue.toml") << "# mine\n";
  const ProcessResult made = Klvpack({"new", "src"}, dir);
  EXPECT_EQ(made.exitCode, 1);
  EXPECT_NE(made.err.find("not an empty directory"), std::string::npos) << made.err;
  EXPECT_EQ(test::ReadFile(dir / "src" / "issue.toml"), "# mine\n");
  EXPECT_FALSE(fs::exists(dir / "src" / "pages"));
}

// What preview asks of the reader: keys typed ahead, and the trail of the open menus.
// The folder the docs name to start from: the sample issue's sources with what the build
// generates (pictures, character chart, music) beside them.
TEST(SampleIssueSources, APlainCopyOfTheStagedSourcesBuildsTheSameIssue) {
  TempDir dir("sample-copy");
  fs::copy(SAMPLE_ISSUE_SOURCES, dir / "copy", fs::copy_options::recursive);
  const ProcessResult built = Klvpack({"build", "copy", "out"}, dir);
  ASSERT_EQ(built.exitCode, 0) << built.err;
  EXPECT_EQ(test::ReadFile(dir / "out" / "klv5.dat"), test::ReadFile(fs::path(SAMPLE_ISSUE) / "klv5.dat"));
  EXPECT_EQ(test::ReadFile(dir / "out" / "klv5.s3m"), test::ReadFile(fs::path(SAMPLE_ISSUE) / "klv5.s3m"));
}

TEST(PreviewKeys, TheReaderTakesTypedAheadKeysAndKeepsItsMenuTrail) {
  TempDir dir("starter-trail");
  ASSERT_EQ(Klvpack({"new", "src"}, dir).exitCode, 0);
  ASSERT_EQ(Klvpack({"build", "src", "out"}, dir).exitCode, 0);
  WriteNoSoundConfig(dir / "out");
  auto run = [&](const std::string& script, const std::string& keys) {
    std::ofstream(dir / "script.txt") << script;
    return RunProcess(KLV5_READER,
                      {"--dir=" + (dir / "out").string(), "--display=headless",
                       "--script=" + (dir / "script.txt").string(), "--dump-dir=" + (dir / "dump").string(),
                       "--menu-trail=" + (dir / "trail").string(), "--keys=" + keys, "/novga"},
                      dir.path(), -1, 60);
  };
  ProcessResult r = run("until a second menu\nsnap in\n", "Down*3,Enter");
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(test::DumpRow(test::ReadFile(dir / "dump" / "in.txt"), 2).find("a second menu"), std::string::npos);
  EXPECT_EQ(test::ReadFile(dir / "trail"), "3\n");
  r = run("until a second menu\nkey Esc\nwait 1\nsnap out\n", "Down*3,Enter");
  EXPECT_NE(test::DumpRow(test::ReadFile(dir / "dump" / "out.txt"), 2).find("the main menu"), std::string::npos);
  // Back in the top menu, the bar on the entry that opened the other.
  EXPECT_EQ(test::ReadFile(dir / "trail"), "\nselected 3\n");

  // An article open, scrolled: the trail says where; --article-line opens it there again.
  for (const auto& [open, kind] : {std::pair{"Down", "framed"}, std::pair{"Down*2", "full-screen"}}) {
    SCOPED_TRACE(kind);
    r = run("wait 6\nsnap read\n", std::string(open) + ",Enter,Down*3");
    EXPECT_EQ(r.exitCode, 3) << r.err;
    // The keys typed ahead move it on from its first line (the page's wipe takes one of them).
    const std::string selected = std::string(open) == "Down" ? "1" : "2";
    const std::string trail = test::ReadFile(dir / "trail");
    ASSERT_EQ(trail.rfind("\nselected " + selected + "\narticle ", 0), 0u) << trail;
    const int line = std::stoi(trail.substr(trail.rfind(' ') + 1));
    EXPECT_GT(line, 1);
    const std::string scrolled = test::ReadFile(dir / "dump" / "read.txt");
    std::ofstream(dir / "script.txt") << "wait 6\nsnap again\n";
    r = RunProcess(
        KLV5_READER,
        {"--dir=" + (dir / "out").string(), "--display=headless", "--script=" + (dir / "script.txt").string(),
         "--dump-dir=" + (dir / "dump").string(), "--menu-trail=" + (dir / "trail").string(),
         "--keys=" + std::string(open) + ",Enter", "--article-line=" + std::to_string(line), "/novga"},
        dir.path(), -1, 60);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(test::ReadFile(dir / "dump" / "again.txt"), scrolled);
    EXPECT_EQ(test::ReadFile(dir / "trail"), trail);
  }

  struct Case {
    const char* keys;
    const char* err;
  };
  for (const Case& c : {Case{"Dwn", "klv5: --keys: no key is named 'Dwn'\n"},
                        Case{"Down*16", "klv5: --keys takes 1 to 15 keys, as many as the keyboard buffer holds\n"},
                        Case{"Down*x", "klv5: --keys: 'Down*x' repeats a key by a number from 1 to 99\n"},
                        Case{"", "klv5: --keys takes 1 to 15 keys, as many as the keyboard buffer holds\n"}}) {
    r = RunProcess(KLV5_READER, {"--display=headless", std::string("--keys=") + c.keys}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(PreviewKeys, TypeTheWayBackToTheMenuOfTheTrail) {
  struct Case {
    const char* trail;
    int room;
    const char* keys;
  };
  const Case cases[] = {
      {"\n", 15, ""},                     // the top menu: nothing to type
      {"3\n", 15, "Down*3,Enter"},        // the fourth entry opened the menu
      {"0\n", 15, "Enter"},               // the first: no step down
      {"1 0\n", 15, "Down,Enter,Enter"},  // two menus deep
      {"2 5\n", 15, "Down*2,Enter,Down*5,Enter"},
      {"13 13\n", 15, "Down*13,Enter"},  // the second level does not fit the buffer
      {"2 5\n", 8, "Down*2,Enter"},
      {"garbage", 15, ""},
      {"\nselected 4\n", 15, "Down*4"},  // the bar on the fifth entry of the top menu
      {"3\nselected 2\n", 15, "Down*3,Enter,Down*2"},
      {"13\nselected 2\n", 15, "Down*13,Enter"},  // the bar does not fit: the menu alone
  };
  for (const Case& c : cases) EXPECT_EQ(KeysForTrail(c.trail, c.room), c.keys) << c.trail;
  // An open article is opened again only when asked (its entry still opens one) and when
  // the way and the bar leave room for its Enter.
  bool reopened = false;
  EXPECT_EQ(KeysForTrail("3\nselected 1\narticle 40\n", 15, true, &reopened), "Down*3,Enter,Down,Enter");
  EXPECT_TRUE(reopened);
  EXPECT_EQ(KeysForTrail("3\nselected 1\narticle 40\n", 15, false, &reopened), "Down*3,Enter,Down");
  EXPECT_FALSE(reopened);
  EXPECT_EQ(KeysForTrail("13\nselected 1\narticle 40\n", 15, true, &reopened), "Down*13,Enter,Down");
  EXPECT_FALSE(reopened);
}

}  // namespace
}  // namespace klv5
