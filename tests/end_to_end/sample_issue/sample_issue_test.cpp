// SPDX-License-Identifier: GPL-2.0-or-later
// The sample issue as its readers meet it: it passes the toolkit's check, and a session that
// opens every entry of every menu, reads each article to its end in both styles, saves one
// and quits, ends in order with music playing all the while.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tests/support/reader_harness.h"
#include "tools/inspect/issue_files.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// Keys that walk the menu tree from menu m: every selectable entry in turn.
void Visit(const IssueFiles& issue, int m, int depth, std::string& script, int& snaps, bool& saved) {
  const ContentHeader& h = issue.header;
  const int selectable = h.MenuLastEntry[std::size_t(m)];
  for (int i = 0; i < selectable; ++i) {
    const MenuEntry e = h.Entry(m, i);
    script += "key Enter\nwait 0.7\n";
    const std::string tag = "m" + std::to_string(m) + "e" + std::to_string(i) + "d" + std::to_string(depth);
    if (e.Kind() == kKindFramedArticle) {
      script += "snap " + tag + "open\nkey End\nwait 0.1\nsnap " + tag + "end\n";
      script += "key a\nwait 0.7\nkey End\nwait 0.1\nsnap " + tag + "ansi2\nkey a\nwait 0.7\n";
      if (!saved) script += "key s\nwait 0.1\n", saved = true;
      script += "key Esc\nwait 0.7\n";
      snaps += 3;
    } else if (e.Kind() == kKindFullScreenArticle) {
      script += "snap " + tag + "open\nkey End\nwait 0.1\nsnap " + tag + "end\nkey Esc\nwait 0.7\n";
      snaps += 2;
    } else if (e.Kind() == kKindSubmenu && depth < 4 && e.MenuTarget() != m) {
      script += "snap " + tag + "menu\n";
      ++snaps;
      Visit(issue, e.MenuTarget(), depth + 1, script, snaps, saved);
      script += "key Esc\nwait 0.7\n";
    }
    script += "key Down\nwait 0.05\n";
  }
}

TEST(SampleIssue, PassesTheToolkitsCheck) {
  const auto r = test::RunProcess(KLVPACK, {"check", SAMPLE_ISSUE}, fs::current_path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("0 errors"), std::string::npos) << r.out;
}

TEST(SampleIssue, ASessionThroughEveryEntryEndsInOrderWithMusic) {
  std::string error;
  auto issue = ReadIssueFiles(SAMPLE_ISSUE, &error);
  ASSERT_TRUE(issue) << error;
  test::TempDir dir("sample");
  for (const char* f : {"klv5.dat", "klv5.s3m"}) fs::copy_file(fs::path(SAMPLE_ISSUE) / f, dir / f);
  // No klv5.cfg: the set-up screens come first; Enter takes the preselected card and values.
  std::string script = "until No Sound\nkey Enter*6\nuntil MAIN MENU\nsnap first-menu\n";
  int snaps = 1;
  bool saved = false;
  Visit(*issue, 0, 0, script, snaps, saved);
  script += "key Esc\nwait 2\n";
  std::ofstream(dir / "script.txt") << script;
  const auto r =
      test::RunProcess(KLV5_READER,
                       {"--display=headless", "--script=" + (dir / "script.txt").string(),
                        "--dump-dir=" + (dir / "dump").string(), "--audio-out=" + (dir / "music.wav").string()},
                       dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("KLV_ERROR"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(dir / "klv5.tmp"));
  EXPECT_TRUE(fs::exists(dir / "klvsave0.bin"));
  int snapshots = 0;
  for (const auto& e : fs::directory_iterator(dir / "dump")) {
    if (e.path().extension() != ".txt" || e.path().stem() == "exit") continue;
    ++snapshots;
    const std::string dump = test::ReadFile(e.path());
    EXPECT_NE(dump.find_first_not_of(" \n"), dump.size() > 0 ? std::string::npos : 0) << e.path();
  }
  EXPECT_EQ(snapshots, snaps);
  EXPECT_GE(snaps, 12);  // at least the dozen articles and the menus they hang from
  // The music: a 16-bit WAV that is neither silent nor clipped.
  const std::string wav = test::ReadFile(dir / "music.wav");
  ASSERT_GT(wav.size(), 44u);
  ASSERT_EQ(wav.substr(0, 4), "RIFF");
  std::uint16_t bits = 0;
  std::memcpy(&bits, wav.data() + 34, 2);
  ASSERT_EQ(bits, 16);
  double peak = 0, sum = 0;
  const std::size_t samples = (wav.size() - 44) / 2;
  for (std::size_t i = 0; i < samples; ++i) {
    std::int16_t v;
    std::memcpy(&v, wav.data() + 44 + i * 2, 2);
    peak = std::max(peak, std::fabs(double(v)));
    sum += double(v) * double(v);
  }
  const double rms = std::sqrt(sum / double(samples)) / 32768.0;
  std::printf("music: %zu samples, peak %.3f, RMS %.3f of full scale\n", samples, peak / 32768.0, rms);
  EXPECT_GT(rms, 0.02);
  EXPECT_LT(peak, 32767.0);
}

// A copy of the sample issue in a read-only directory (as installed, or on a CD-ROM). As
// root, whom permissions do not stop, the run sees it through a read-only bind mount.
class ReadOnlySampleIssue : public ::testing::Test {
 protected:
  ReadOnlySampleIssue() : dir_("sample-ro") {
    fs::create_directories(issue_);
    for (const char* f : {"klv5.dat", "klv5.s3m"}) fs::copy_file(fs::path(SAMPLE_ISSUE) / f, issue_ / f);
  }
  ~ReadOnlySampleIssue() override { test::MakeTreeReadOnly(issue_, false); }

  // Runs the reader headless in the read-only issue with the script.
  test::ProcessResult Run(const std::string& script) {
    std::ofstream(dir_ / "script.txt") << script;
    fs::remove_all(dir_ / "dump");
    test::ProcessOptions options;
    options.environment = {"XDG_STATE_HOME=" + state_.string(), "XDG_RUNTIME_DIR=" + runtime_.string(),
                           "HOME=" + (dir_ / "home").string()};
    options.readOnlyAsRoot = issue_;
    return test::RunProcess(
        KLV5_READER,
        {"--display=headless", "--script=" + (dir_ / "script.txt").string(), "--dump-dir=" + (dir_ / "dump").string()},
        issue_, options);
  }
  std::string Dump(const std::string& name) const { return test::ReadFile(dir_ / "dump" / (name + ".txt")); }
  // The directories under the state directory's klv5/.
  std::vector<fs::path> StateDirectories() const {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(state_ / "klv5", ec)) found.push_back(e.path());
    return found;
  }

  test::TempDir dir_;
  const fs::path issue_ = dir_ / "issue";
  const fs::path state_ = dir_ / "state";
  const fs::path runtime_ = dir_ / "runtime";
};

// The set-up, a saved article and the end: klv5.cfg and the save land in the state directory
// of this issue, the saving box says what it always says, and the end says where they went.
// A second start reads the settings from there.
TEST_F(ReadOnlySampleIssue, SettingsAndSavesGoToTheStateDirectory) {
  std::string error;
  const auto issue = ReadIssueFiles(SAMPLE_ISSUE, &error);
  ASSERT_TRUE(issue) << error;
  int framed = -1;
  for (int i = 0; i < issue->header.MenuLastEntry[0] && framed < 0; ++i) {
    if (issue->header.Entry(0, i).Kind() == kKindFramedArticle) framed = i;
  }
  ASSERT_GE(framed, 0) << "the sample issue's top menu has no framed article";
  fs::create_directories(runtime_);
  test::MakeTreeReadOnly(issue_, true);
  const std::string before = test::TreeListing(issue_);

  std::string script = "until No Sound\nkey Enter*6\nuntil MAIN MENU\nsnap menu\n";
  if (framed > 0) script += "key Down*" + std::to_string(framed) + "\nwait 0.1\n";
  script += "key Enter\nwait 0.7\nkey s\nwait 0.1\nsnap saved\nkey Esc\nwait 0.7\nkey Esc\nwait 2\n";
  const test::ProcessResult r = Run(script);
  if (r.exitCode == test::kNoReadOnlyView) GTEST_SKIP() << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(Dump("menu").find("MAIN MENU"), std::string::npos);
  EXPECT_NE(Dump("saved").find("Article Saved (klvsave0.bin)"), std::string::npos) << Dump("saved");
  EXPECT_EQ(test::TreeListing(issue_), before) << "something was written in the issue";

  const std::vector<fs::path> states = StateDirectories();
  ASSERT_EQ(states.size(), 1u);
  const std::string key = states[0].filename().string();
  EXPECT_TRUE(key.size() == 14 && key.rfind("issue-", 0) == 0 &&
              key.find_first_not_of("0123456789abcdef", 6) == std::string::npos)
      << key;
  EXPECT_EQ(fs::file_size(states[0] / "klv5.cfg"), 14u);
  ASSERT_TRUE(fs::exists(states[0] / "klvsave0.bin"));
  EXPECT_GT(fs::file_size(states[0] / "klvsave0.bin"), 0u);
  EXPECT_EQ(fs::file_size(states[0] / "klvsave0.bin") % 160, 0u);
  EXPECT_EQ(r.err, "klv5: the issue's directory is read-only; settings and saves are in " + states[0].string() + "\n");
  EXPECT_TRUE(test::ContentFilesIn(runtime_).empty());
  EXPECT_FALSE(fs::exists(dir_ / "home"));  // nothing anywhere else

  // The settings are read from the state directory: the menu comes without the set-up.
  const test::ProcessResult again = Run("until MAIN MENU\nsnap menu\nkey Esc\nwait 2\n");
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_NE(Dump("menu").find("MAIN MENU"), std::string::npos) << Dump("menu");
  EXPECT_EQ(test::TreeListing(issue_), before);
  EXPECT_EQ(again.err, r.err);  // the settings it used are there
}

// An issue that brings its own klv5.cfg: it is read while the state directory has none, and
// nothing at all is written.
TEST_F(ReadOnlySampleIssue, TheIssuesOwnSettingsAreReadWhenTheStateDirectoryHasNone) {
  std::string error;
  ASSERT_TRUE(test::WriteFileBytes((issue_ / "klv5.cfg").string(), test::SoundConfigBytes(4, -1, -1, -1, -1, 44100, 0),
                                   &error));
  fs::create_directories(runtime_);
  test::MakeTreeReadOnly(issue_, true);
  const std::string before = test::TreeListing(issue_);
  const test::ProcessResult r = Run("until MAIN MENU\nsnap menu\nkey Esc\nwait 2\n");
  if (r.exitCode == test::kNoReadOnlyView) GTEST_SKIP() << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(Dump("menu").find("MAIN MENU"), std::string::npos) << Dump("menu");
  EXPECT_EQ(test::TreeListing(issue_), before);
  EXPECT_FALSE(fs::exists(state_));
  EXPECT_EQ(r.err, "");
}

// A state directory that cannot be made (XDG_STATE_HOME a file): the set-up's save fails as
// the PC says it, standard error says which folder could not be made and why, and no line
// claims a state directory that is not there.
TEST_F(ReadOnlySampleIssue, AStateDirectoryThatCannotBeMadeIsSaidWithItsReason) {
  fs::create_directories(runtime_);
  test::MakeTreeReadOnly(issue_, true);
  std::ofstream(state_) << "not a folder";
  const test::ProcessResult r = Run("until No Sound\nkey Enter*6\nuntil MAIN MENU\nsnap menu\nkey Esc\nwait 2\n");
  if (r.exitCode == test::kNoReadOnlyView) GTEST_SKIP() << r.err;
  EXPECT_EQ(r.err.find("settings and saves are in"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("klv5: the issue's directory is read-only and its state directory cannot be made: " +
                       (state_ / "klv5").string() + ": Not a directory; settings and saves are not kept\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(test::ReadFile(state_), "not a folder");
}

}  // namespace
}  // namespace klv5
