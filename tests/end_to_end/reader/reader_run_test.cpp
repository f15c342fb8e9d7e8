// SPDX-License-Identifier: GPL-2.0-or-later
// Whole runs of the reader on fixture issues, headless, checked through its exit code, its
// streams, the snapshots and the files it leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

#include "app/command_line.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/frame_time.h"
#include "tests/support/host_file_kinds.h"
#include "tests/support/process.h"
#include "tests/support/waiting.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;
using test::DumpAttribute;
using test::DumpRow;
using test::ProcessResult;
using test::ReadFile;
using test::TempDir;

// Retrace counts of the start-up: the wipe takes 160, each status stage 10.
constexpr double kFrame = klv5::test::kFrameSeconds;
constexpr double kAfterWipe = 160 * kFrame;

class ReaderRun : public ::testing::Test {
 protected:
  ReaderRun() : dir_("reader"), runtime_("reader-runtime") {}

  void WriteFixture(const ContentSource& content = test::FixtureContent()) {
    std::string error;
    ASSERT_TRUE(test::WriteIssue(dir_.path().string(), content, &error)) << error;
  }
  // Runs the reader headless with the script; `args` go before the display options. The
  // runs skip the intro unless `intro` is set.
  // A run still going after `timeLimit` seconds (more than 0) is killed.
  ProcessResult Run(const std::string& script, std::vector<std::string> args = {}, long fileSizeLimit = -1,
                    bool intro = false, double timeLimit = 0) {
    test::ProcessOptions options;
    options.fileSizeLimit = fileSizeLimit;
    options.timeLimitSeconds = timeLimit;
    return Run(script, std::move(args), options, intro);
  }
  // The same with more options; the run's content file goes to runtime_ unless the options
  // set another runtime directory.
  ProcessResult Run(const std::string& script, std::vector<std::string> args, test::ProcessOptions options,
                    bool intro = false) {
    std::ofstream(dir_ / "script.txt") << script;
    if (!intro) args.insert(args.begin(), "/novga");
    args.push_back("--display=headless");
    args.push_back("--script=" + (dir_ / "script.txt").string());
    args.push_back("--dump-dir=" + (dir_ / "dump").string());
    options.environment.insert(options.environment.begin(), "XDG_RUNTIME_DIR=" + runtime_.path().string());
    return test::RunProcess(KLV5_READER, args, dir_.path(), options);
  }
  // No content file of any run is left in the runtime directory.
  bool NoContentFileLeft() const { return test::ContentFilesIn(runtime_.path()).empty(); }
  std::string Dump(const std::string& name) { return ReadFile(dir_ / "dump" / (name + ".txt")); }
  static std::string At(double seconds) { return "wait " + std::to_string(seconds) + "\n"; }
  // Until the first menu waits for a choice.
  static constexpr const char* kAtMenu = "until MAIN MENU\n";

  TempDir dir_;
  TempDir runtime_;
};

TEST_F(ReaderRun, NormalStartAndEnd) {
  WriteFixture();
  // Just before the menus come on, the loading screen shows the last status stage.
  const ProcessResult r = Run("wait 3.27\nsnap menu\nwait 2\nkey Esc\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  const std::string exit = Dump("exit");
  EXPECT_NE(DumpRow(exit, 2).find("SEE YOU SOON"), std::string::npos) << exit;  // page 8 stays
  EXPECT_NE(exit.find("cursor 1 20 on"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
  EXPECT_TRUE(NoContentFileLeft());
  EXPECT_TRUE(fs::exists(dir_ / "klv5.dat"));
  // Resting in the menu stage, the loading screen and the last status stage show: L4 white,
  // L1 black, and the cursor off.
  const std::string menu = Dump("menu");
  EXPECT_EQ(DumpRow(menu, 22), std::string(21, ' ') + "KLV_LOAD : Initializing Sound System");
  EXPECT_EQ(DumpAttribute(menu, 22, 22), 0x0F);
  EXPECT_EQ(DumpAttribute(menu, 12, 19), 0x00);
  EXPECT_EQ(DumpAttribute(menu, 19, 20), 0x08);
  EXPECT_EQ(DumpAttribute(menu, 24, 21), 0x07);
  EXPECT_NE(menu.find(" off\n"), std::string::npos);
}

TEST_F(ReaderRun, TheWipeMovesEvenRowsRightAndOddRowsLeft) {
  WriteFixture();
  // Pass n runs at retrace 2n: just before retrace 20, ten passes have run. The prompt
  // "C:\>cd \KLV5" stands on row 2 (odd, counted from 0), which moves left.
  const ProcessResult r = Run(At(20 * kFrame - 0.001) + "snap wipe\n" + At(3) + "key Esc\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string wipe = Dump("wipe");
  EXPECT_EQ(DumpRow(wipe, 2), "V5");
  // Blank cells (attribute 0) came in at the right of odd rows and at the left of even ones.
  EXPECT_EQ(DumpAttribute(wipe, 70, 2), 0x07);
  EXPECT_EQ(DumpAttribute(wipe, 71, 2), 0x00);
  EXPECT_EQ(DumpAttribute(wipe, 10, 1), 0x00);
  EXPECT_EQ(DumpAttribute(wipe, 11, 1), 0x07);
}

TEST_F(ReaderRun, StatusStagesFadeTheLinesInTurn) {
  WriteFixture();
  // Stage 3 is drawn at retrace 180 and waits until 190; stage 5 from 200 to 210.
  const ProcessResult r =
      Run(At(kAfterWipe + 25 * kFrame) + "snap stage3\n" + At(20 * kFrame) + "snap stage5\n" + At(3) + "key Esc\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string s3 = Dump("stage3"), s5 = Dump("stage5");
  EXPECT_EQ(DumpRow(s3, 19), std::string(11, ' ') + "KLV_LOAD : Microsoft Compatible Mouse Detected (2 buttons)");
  EXPECT_EQ(DumpAttribute(s3, 12, 19), 0x0F);
  EXPECT_EQ(DumpAttribute(s3, 19, 20), 0x07);
  EXPECT_EQ(DumpAttribute(s3, 24, 21), 0x08);
  EXPECT_EQ(DumpRow(s3, 22), "");
  EXPECT_EQ(DumpAttribute(s5, 12, 19), 0x07);  // stage 4 left it light grey
  EXPECT_EQ(DumpAttribute(s5, 19, 20), 0x0F);
  EXPECT_EQ(DumpAttribute(s5, 24, 21), 0x07);
  EXPECT_EQ(DumpAttribute(s5, 22, 22), 0x08);
}

TEST_F(ReaderRun, MouseStatusLineFollowsTheDriver) {
  struct Case {
    const char* option;
    int column;
    const char* text;
  };
  for (const Case& c : {Case{"--mouse=none", 27, "KLV_LOAD : Mouse not found!"},
                        Case{"--mouse=3", 12, "KLV_LOAD : Microsoft Compatible Mouse Detected (3 buttons)"},
                        Case{"--mouse=2", 12, "KLV_LOAD : Microsoft Compatible Mouse Detected (2 buttons)"}}) {
    WriteFixture();
    const ProcessResult r = Run(At(3.27) + "snap menu\nwait 2\nkey Esc\n", {c.option});
    ASSERT_EQ(r.exitCode, 0) << c.option << r.err;
    EXPECT_EQ(DumpRow(Dump("menu"), 19), std::string(std::size_t(c.column - 1), ' ') + c.text) << c.option;
  }
}

TEST_F(ReaderRun, MissingDataFileIsReportedAfterTheWipe) {
  const ProcessResult r = Run(At(kAfterWipe - 0.01) + "snap wiping\nwait 10\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "KLV_ERROR : Datafile missing! (klv5.dat)\n");
  const std::string exit = Dump("exit");
  EXPECT_EQ(DumpRow(exit, 1), "KLV_ERROR : Datafile missing! (klv5.dat)");
  EXPECT_EQ(DumpRow(exit, 2), "");
  EXPECT_NE(exit.find("cursor 1 2 on"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "dump" / "wiping.txt"));  // the run got as far as the wipe
  EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
}

// A data file that cannot be opened, or is not a file at all, is missing as far as the reader
// is concerned; the host's stream gets the reason, the PC's screen only the message. Nothing
// under the name is waited on (a FIFO that nobody writes) or read (a device).
TEST_F(ReaderRun, ADataFileThatIsNoFileIsMissingWithTheReason) {
  using test::FileKind;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
    std::string reason;
  };
  const auto kind = [](FileKind k) { return [k](const fs::path& p) { ASSERT_TRUE(test::PlantKind(p, k)); }; };
  std::vector<Case> cases = {
      {"none at all", [](const fs::path&) {}, "No such file or directory"},
      {"a FIFO", kind(FileKind::Fifo), "a FIFO, not a regular file"},
      {"a directory", kind(FileKind::Directory), "a directory, not a regular file"},
      {"a link to /dev/null", kind(FileKind::DevNull), "a character device, not a regular file"},
      {"a link to /dev/zero", kind(FileKind::DevZero), "a character device, not a regular file"},
      // Where no permission holds (as root), a link to itself fails the open as well.
      {"a link to itself", kind(FileKind::LinkLoop), "Too many levels of symbolic links"},
  };
  if (::geteuid() != 0) {
    cases.push_back({"a file without permission",
                     [](const fs::path& p) {
                       std::ofstream(p) << "packed";
                       fs::permissions(p, fs::perms::none);
                     },
                     "Permission denied"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFixture();
    fs::remove(dir_ / "klv5.dat");
    c.plant(dir_ / "klv5.dat");
    const ProcessResult r = Run("wait 10\n", {}, -1, false, 60);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "KLV_ERROR : Datafile missing! (klv5.dat)\n");
    EXPECT_EQ(r.err, "klv5.dat: " + c.reason + "\n");
    const std::string exit = Dump("exit");
    EXPECT_EQ(DumpRow(exit, 1), "KLV_ERROR : Datafile missing! (klv5.dat)");
    EXPECT_EQ(DumpRow(exit, 2), "");
    EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
    fs::remove_all(dir_ / "klv5.dat");
  }
}

// A size of 4 GiB and more is not taken modulo 4 GiB: a data file with its stream at the start
// of a 4 GiB hole would otherwise look like a 100-byte file that claims far too much.
TEST_F(ReaderRun, ADataFileOfFourGibibytesAndMoreKeepsItsSize) {
  WriteFixture();
  if (!test::ResizeSparse(dir_ / "klv5.dat", (std::uint64_t(1) << 32) + 100)) GTEST_SKIP() << "no sparse files here";
  const ProcessResult r = Run(At(5) + "snap menu\nkey Esc\n", {}, -1, false, 60);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(DumpRow(Dump("exit"), 2).find("SEE YOU SOON"), std::string::npos);
}

// A stream whose codes need more than the file holds is damaged, however little is missing:
// a complete stream's last codes end inside the file, the decoder's look-ahead of up to 8
// bytes past its end notwithstanding. A whole file, or one with bytes after the stream, runs.
TEST_F(ReaderRun, ACutDataFileIsDamaged) {
  WriteFixture();
  const std::string fixture = ReadFile(dir_ / "klv5.dat");
  const std::string sample = ReadFile(fs::path(SAMPLE_ISSUE) / "klv5.dat");
  ASSERT_GT(sample.size(), 1000u);
  struct Cut {
    const char* name;
    std::function<std::string(const std::string&)> make;
    bool damaged;
  };
  const Cut cuts[] = {
      {"half", [](const std::string& f) { return f.substr(0, f.size() / 2); }, true},
      {"all but the look-ahead", [](const std::string& f) { return f.substr(0, f.size() - 8); }, true},
      {"all but 1 byte", [](const std::string& f) { return f.substr(0, f.size() - 1); }, true},
      {"whole", [](const std::string& f) { return f; }, false},
      {"with bytes after it", [](const std::string& f) { return f + std::string(100, '\xA5'); }, false},
  };
  for (const auto& [issue, whole] : {std::pair{"fixture", fixture}, std::pair{"sample", sample}}) {
    for (const Cut& cut : cuts) {
      SCOPED_TRACE(std::string(issue) + ", " + cut.name);
      const std::string file = cut.make(whole);
      std::ofstream(dir_ / "klv5.dat", std::ios::binary) << file;
      const ProcessResult r = Run(At(5) + "key Esc\n", {}, -1, false, 60);
      if (!cut.damaged) {
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        continue;
      }
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.out.rfind("KLV_ERROR : Datafile damaged! (klv5.dat)\nits packed stream needs at least ", 0), 0u)
          << r.out;
      const std::string tail =
          " bytes more than the file's " + std::to_string(file.size()) + " (the file is cut short)\n";
      EXPECT_EQ(r.out.size() > tail.size() ? r.out.substr(r.out.size() - tail.size()) : r.out, tail);
      EXPECT_EQ(DumpRow(Dump("exit"), 1), "KLV_ERROR : Datafile damaged! (klv5.dat)");
      EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));  // nothing made up stays behind
    }
  }
}

TEST_F(ReaderRun, HelpIsPrintedBeforeAnythingIsShown) {
  for (const char* arg : {"/?", "-?", "x?"}) {
    const ProcessResult r = Run("wait 10\n", {"/novga", arg, "/nonsense"}, -1, true);
    EXPECT_EQ(r.exitCode, 0) << arg;
    // Ended with a line end on the host, so that the shell's prompt starts a line of its own.
    EXPECT_EQ(r.out, std::string(HelpText()) + "\n") << arg;
    const std::string exit = Dump("exit");
    EXPECT_EQ(DumpRow(exit, 4), "C:\\KLV5>klv5 /novga " + std::string(arg) + " /nonsense") << exit;
    EXPECT_EQ(DumpRow(exit, 7), "Kelvarro Electronic Magazine - COMMAND LINE OPTIONS");
    EXPECT_EQ(DumpRow(exit, 8), std::string(78, '-'));
  }
}

// With no desktop and its output piped, the reader has no display; the help still needs none.
TEST_F(ReaderRun, HelpWithoutADisplayIsPrintedPlainly) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"/?"}, {"/novga", "-?", "/more", "x"}}) {
    std::vector<std::string> command = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", KLV5_READER};
    command.insert(command.end(), args.begin(), args.end());
    const ProcessResult r = test::RunProcess("/usr/bin/env", command, dir_.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::string(HelpText()) + "\n");
    EXPECT_EQ(r.err, "");
  }
  // Without the question mark the missing display is still an error.
  const ProcessResult r =
      test::RunProcess("/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", KLV5_READER, "/novga"}, dir_.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no display to show the PC on"), std::string::npos) << r.err;
}

TEST_F(ReaderRun, An80286GetsThreeStagesAndTheProcessorMessage) {
  WriteFixture();
  const ProcessResult r = Run(At(kAfterWipe + 29 * kFrame) + "snap before\nwait 10\n", {"--cpu=286"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "KLV_ERROR : 80386 Compatible CPU Not Found!\n");
  EXPECT_EQ(DumpAttribute(Dump("before"), 24, 21), 0x08);  // stage 3 was shown
  const std::string exit = Dump("exit");
  EXPECT_EQ(DumpRow(exit, 1), "KLV_ERROR : 80386 Compatible CPU Not Found!");
  EXPECT_NE(exit.find("cursor 1 2 on"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
}

TEST_F(ReaderRun, UpperCaseDataFileIsFound) {
  WriteFixture();
  fs::rename(dir_ / "klv5.dat", dir_ / "KLV5.DAT");
  const ProcessResult r = Run(At(5) + "key Esc\n");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(DumpRow(Dump("exit"), 2).find("SEE YOU SOON"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
}

TEST_F(ReaderRun, DamagedContentIsRefusedWithItsFirstFault) {
  struct Case {
    std::function<void(ContentSource&)> damage;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {[](ContentSource& c) { c.menus[1].entries[0].target = 60; }, "menu 1, entry 1: article 60 does not exist"},
      {[](ContentSource& c) { c.menus[0].entries[2].target = 7; }, "menu 0, entry 3: menu 7 does not exist"},
      {[](ContentSource& c) { c.menus[1].page = 10; }, "menu 1: page 10 does not exist"},
      {[](ContentSource& c) { c.menus[0].entries[3].row = 12; },
       "menu 0, entry 4: row 12 should be 11 (entries stand on consecutive rows)"},
      {[](ContentSource& c) { c.menus[0].entries[1].column = 81; }, "menu 0, entry 2: column 81 is off the screen"},
  };
  for (const Case& c : cases) {
    ContentSource content = test::FixtureContent();
    c.damage(content);
    WriteFixture(content);
    const ProcessResult r = Run("wait 10\n");
    EXPECT_EQ(r.exitCode, 1) << c.fault;
    EXPECT_EQ(r.out, "KLV_ERROR : Datafile damaged! (klv5.dat)\n" + c.fault + "\n");
    EXPECT_EQ(DumpRow(Dump("exit"), 1), "KLV_ERROR : Datafile damaged! (klv5.dat)");
  }
  // A file far too short for the layout.
  std::string error;
  ASSERT_TRUE(test::WriteIssueBytes(dir_.path().string(), std::vector<std::uint8_t>(1000, 1), &error));
  const ProcessResult r = Run("wait 10\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out,
            "KLV_ERROR : Datafile damaged! (klv5.dat)\nthe file is 1000 bytes; a content file has at least 128610\n");
}

TEST_F(ReaderRun, ADataFileClaimingMoreThanTwoGigabytesIsRefusedBeforeUnpacking) {
  std::ofstream(dir_ / "klv5.dat", std::ios::binary) << std::string("\x00\x00\x00\x80\xF6\xFB", 6);
  const ProcessResult r = Run("wait 10\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out,
            "KLV_ERROR : Datafile damaged! (klv5.dat)\nit unpacks to 2147483648 bytes, more than a content "
            "file can hold\n");
  EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
}

TEST_F(ReaderRun, ADataFileCutShortIsRefusedBeforeUnpacking) {
  WriteFixture();
  const auto whole = test::ReadFile(dir_ / "klv5.dat");
  std::ofstream(dir_ / "klv5.dat", std::ios::binary) << whole.substr(0, 1000);
  const ProcessResult r = Run("wait 10\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out.rfind("KLV_ERROR : Datafile damaged! (klv5.dat)\nit claims to unpack to ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("more than its 1000 packed bytes can hold (the file may be cut short)\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
}

TEST_F(ReaderRun, MenusThatNothingReachesAndShortArticlesAreNotFaults) {
  ContentSource content = test::FixtureContent();
  content.menus[4].page = 99;                             // no entry leads to menu 4
  content.menus[0].entries[4].kind = kKindFramedArticle;  // the last entry can't be selected
  content.menus[0].entries[4].target = 77;
  content.articles[3] = test::ArticleLines(2, "tiny");  // shorter than a pager needs
  WriteFixture(content);
  const ProcessResult r = Run(At(5) + "key Esc\n");
  EXPECT_EQ(r.exitCode, 0) << r.out;
}

// The last entry is only drawn, never reached by the bar: a row of its own harms nothing, and
// the reader shows the menu with the entry where the file puts it.
TEST_F(ReaderRun, ADrawnOnlyLastEntryMayStandOnARowOfItsOwn) {
  ContentSource content = test::FixtureContent();
  const int row = content.menus[0].entries[4].row + 3;
  content.menus[0].entries[4].row = row;
  WriteFixture(content);
  const ProcessResult r = Run(At(5) + "snap menu\nkey Esc\n");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.find("KLV_ERROR"), std::string::npos) << r.out;
  const std::string menu = Dump("menu");
  EXPECT_NE(DumpRow(menu, row).find("Esc leaves"), std::string::npos) << menu;
  EXPECT_EQ(DumpRow(menu, 12).find("Esc leaves"), std::string::npos) << menu;
}

// The content file was created (empty) before the first read failed; it is the run's own and
// goes with the run's end, as at every end.
// Standard error says the file and why.
TEST_F(ReaderRun, ShortDataFileCannotBeRead) {
  for (const std::string bytes : {"", "a", "ab"}) {
    SCOPED_TRACE(bytes.size());
    std::ofstream(dir_ / "klv5.dat") << bytes;
    const ProcessResult r = Run("wait 10\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "\nCan't read\n");
    EXPECT_EQ(r.err, "klv5.dat: " + std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte" : " bytes") +
                         ", too short for a data file, which begins with its 4-byte unpacked size\n");
    EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
    EXPECT_TRUE(NoContentFileLeft());
  }
}

TEST_F(ReaderRun, AFullDiskRemovesThePartlyWrittenContentFile) {
  WriteFixture();
  const ProcessResult r = Run("wait 10\n", {}, 64 * 1024);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "\nCan't write.\n");
  // Standard error names the content file and the system's reason.
  EXPECT_EQ(r.err.rfind((runtime_ / "klv5-").string(), 0), 0u) << r.err;
  EXPECT_NE(r.err.find(".tmp: File too large\n"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
  EXPECT_TRUE(NoContentFileLeft());
  EXPECT_TRUE(fs::exists(dir_ / "klv5.dat"));
}

// The content file goes to the runtime directory, or failing that the temporary one; where
// neither exists, it cannot be created.
TEST_F(ReaderRun, ContentFileThatCannotBeCreatedIsReported) {
  WriteFixture();
  const std::string nowhere = (runtime_ / "missing").string();
  test::ProcessOptions options;
  options.environment = {"XDG_RUNTIME_DIR=" + nowhere, "TMPDIR=" + nowhere};
  const ProcessResult r = Run("wait 10\n", {}, options);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "KLV_ERROR : Can't create temporary file! (klv5.tmp)\n");
  EXPECT_EQ(r.err.rfind(nowhere + "/klv5-", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(".tmp: No such file or directory\n"), std::string::npos) << r.err;
  EXPECT_EQ(DumpRow(Dump("exit"), 1), "KLV_ERROR : Can't create temporary file! (klv5.tmp)");
  EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
  EXPECT_FALSE(fs::exists(nowhere));
}

// Whatever stands under the name klv5.tmp in the issue belongs to someone else: the run
// unpacks into a file of its own, reads the issue to its end and leaves the name alone. A
// link there never carries the content to a file outside the issue.
TEST_F(ReaderRun, WhatStandsUnderTheContentFilesNameIsLeftAlone) {
  test::TempDir outside("reader-outside");
  const fs::path victim = outside / "victim", nowhere = outside / "nowhere";
  const fs::path planted = dir_ / "klv5.tmp";
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"a link to a file outside", [&] { fs::create_symlink(victim, planted); },
       [&] {
         EXPECT_EQ(fs::read_symlink(planted), victim);
         EXPECT_EQ(ReadFile(victim), "the victim's own bytes");
       }},
      {"a link to nowhere", [&] { fs::create_symlink(nowhere, planted); },
       [&] {
         EXPECT_EQ(fs::read_symlink(planted), nowhere);
         EXPECT_FALSE(fs::exists(nowhere));
       }},
      {"another reader's file", [&] { std::ofstream(planted) << "another run's content"; },
       [&] { EXPECT_EQ(ReadFile(planted), "another run's content"); }},
      {"a directory", [&] { fs::create_directory(planted); }, [&] { EXPECT_TRUE(fs::is_directory(planted)); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(planted.c_str(), 0644), 0); },
       [&] { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(planted))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFixture();
    std::ofstream(victim) << "the victim's own bytes";
    c.plant();
    const ProcessResult r =
        Run(std::string(kAtMenu) +
            "snap menu\nkey Enter\nwait 0.7\nkey End\nwait 0.1\nsnap end\nkey Esc\nwait 0.7\nkey Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(Dump("menu").find("Framed article"), std::string::npos);
    EXPECT_NE(Dump("end").find("framed line 98"), std::string::npos) << Dump("end");  // the last page
    EXPECT_NE(DumpRow(Dump("exit"), 2).find("SEE YOU SOON"), std::string::npos);
    c.check();
    EXPECT_TRUE(NoContentFileLeft());
    fs::remove_all(planted);
    fs::remove(victim);
  }
}

// Snapshots go to fresh names in the dump directory and are renamed over what was there: a
// link under a snapshot's name is replaced, a link under the temporary name that the run
// would take first is passed over, and neither is ever written through.
TEST_F(ReaderRun, SnapshotsNeverWriteThroughALinkInTheDumpDirectory) {
  WriteFixture();
  test::TempDir outside("reader-outside");
  const fs::path victim = outside / "victim", nowhere = outside / "nowhere";
  std::ofstream(victim) << "the victim's own bytes";
  const fs::path dump = dir_ / "dump";
  fs::create_directory(dump);
  fs::create_symlink(victim, dump / "menu.txt");
  fs::create_symlink(victim, dump / "menu.png");
  fs::create_symlink(nowhere, dump / "exit.txt");
  const std::string victimName = victim.string(), nowhereName = nowhere.string();
  const std::string exitTxt = (dump / "exit.txt.part").string(), exitPng = (dump / "exit.png.part").string();
  test::ProcessOptions options;
  options.environment = {"XDG_RUNTIME_DIR=" + runtime_.path().string()};
  options.beforeStart = [&](pid_t pid) {
    test::LinkNamedWithPid(victimName, exitTxt, pid, "");
    test::LinkNamedWithPid(nowhereName, exitPng, pid, "");
  };
  std::ofstream(dir_ / "script.txt") << At(5) + "snap menu\nkey Esc\n";
  test::StartedProcess run = test::StartProcess(
      KLV5_READER,
      {"/novga", "--display=headless", "--script=" + (dir_ / "script.txt").string(), "--dump-dir=" + dump.string()},
      dir_.path(), options);
  const pid_t runPid = run.pid();
  const ProcessResult r = run.Wait();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(victim), "the victim's own bytes");
  EXPECT_FALSE(fs::exists(nowhere));
  for (const char* name : {"menu.txt", "menu.png", "exit.txt", "exit.png"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dump / name))) << name;
  }
  EXPECT_NE(Dump("menu").find("Framed article"), std::string::npos);
  EXPECT_NE(Dump("exit").find("SEE YOU SOON"), std::string::npos);
  // The planted temporary names are still the links they were.
  EXPECT_EQ(fs::read_symlink(exitTxt + std::to_string(runPid)), victim);
  EXPECT_EQ(fs::read_symlink(exitPng + std::to_string(runPid)), nowhere);
}

// Two readers in one issue directory, the second started and ended while the first waits in
// its menu: the first still reads an article to its end in both pager styles (the Ansi/2
// style loads its font from the end of the content file) exactly as a reader alone does.
TEST_F(ReaderRun, TwoReadersInOneIssueNeverShareTheContentFile) {
  WriteFixture();
  std::string error;
  // The Sound Blaster, so that the music plays into --audio-out.
  ASSERT_TRUE(
      test::WriteFileBytes((dir_ / "klv5.cfg").string(), test::SoundConfigBytes(3, -1, -1, -1, -1, 44100, 0), &error));
  const std::string reading = std::string(kAtMenu) +
                              "key Enter\nwait 0.7\nkey End\nwait 0.1\nsnap end\nkey a\nwait 0.7\nsnap ansi2\n" +
                              "key End\nwait 0.1\nsnap ansi2end\nkey Esc\nwait 0.7\nkey Esc\n";
  std::ofstream(dir_ / "reading.txt") << reading;
  std::ofstream(dir_ / "brief.txt") << kAtMenu << "key Esc\n";
  const auto args = [&](const std::string& script, const std::string& dump, const std::string& audio) {
    std::vector<std::string> a = {"/novga", "--display=headless", "--script=" + (dir_ / script).string(),
                                  "--dump-dir=" + (dir_ / dump).string()};
    if (!audio.empty()) a.push_back("--audio-out=" + audio);
    return a;
  };
  test::ProcessOptions options;
  options.environment = {"XDG_RUNTIME_DIR=" + runtime_.path().string()};
  const ProcessResult alone = test::RunProcess(KLV5_READER, args("reading.txt", "alone", ""), dir_.path(), options);
  ASSERT_EQ(alone.exitCode, 0) << alone.err;

  // The first reader's music goes into a pipe that is not read until the second reader has
  // ended: the first stops at its first write into the full pipe, in the menu stage (its
  // clock is virtual, so the pause changes nothing it shows).
  const fs::path pipe = dir_ / "music.pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  test::StartedProcess first =
      test::StartProcess(KLV5_READER, args("reading.txt", "first", pipe.string()), dir_.path(), options);
  const int music = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(music, 0);
  ::fcntl(music, F_SETPIPE_SZ, 4096);
  char byte;
  const auto until = std::chrono::steady_clock::now() + test::kPatience;
  while (::read(music, &byte, 1) != 1) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the first reader's music did not start";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(test::ContentFilesIn(runtime_.path(), first.pid()).size(), 1u);

  const ProcessResult second = test::RunProcess(KLV5_READER, args("brief.txt", "second", ""), dir_.path(), options);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(test::ContentFilesIn(runtime_.path()).size(), 1u);  // the first reader's, still there

  ::fcntl(music, F_SETFL, 0);
  std::thread drain([music] {
    char buffer[65536];
    while (::read(music, buffer, sizeof buffer) > 0) {}
  });
  const ProcessResult firstResult = first.Wait();
  drain.join();
  ::close(music);
  EXPECT_EQ(firstResult.exitCode, 0) << firstResult.err;
  for (const char* snap : {"end", "ansi2", "ansi2end", "exit"}) {
    for (const char* kind : {".txt", ".png"}) {
      const std::string name = std::string(snap) + kind;
      EXPECT_EQ(ReadFile(dir_ / "first" / name), ReadFile(dir_ / "alone" / name)) << name;
      EXPECT_FALSE(ReadFile(dir_ / "alone" / name).empty()) << name;
    }
  }
  EXPECT_NE(ReadFile(dir_ / "first" / "ansi2end.txt").find("framed line 98"), std::string::npos);
  EXPECT_TRUE(NoContentFileLeft());
}

TEST_F(ReaderRun, AScriptThatRunsOutEndsTheRunInOrder) {
  WriteFixture();
  const ProcessResult r = Run(At(5) + "snap menu\n");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "headless: script ended\n");
  EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
  EXPECT_TRUE(NoContentFileLeft());
}

TEST_F(ReaderRun, LongOptionsAreCheckedBeforeTheRun) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  for (const Case& c :
       {Case{{"--frobnicate"}, "klv5: unknown option --frobnicate (klv5 --help lists the options)\n"},
        Case{{"--cpu=8086"}, "klv5: --cpu takes 286 or 386, not '8086'\n"},
        Case{{"--mouse"}, "klv5: --mouse needs a value: --mouse=...\n"},
        Case{{"--audio=off"}, "klv5: --audio takes auto or none, not 'off'\n"},
        Case{{"--audio"}, "klv5: --audio needs a value: --audio=...\n"},
        Case{{"--dir=/nonexistent/issue"},
             "klv5: cannot enter the issue directory /nonexistent/issue: No such file or directory\n"}}) {
    const ProcessResult r = test::RunProcess(KLV5_READER, c.args, dir_.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  ProcessResult r = test::RunProcess(KLV5_READER, {"--version"}, dir_.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind("klv5 ", 0), 0u);
  r = test::RunProcess(KLV5_READER, {"--help"}, dir_.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind(std::string(HelpText()), 0), 0u);
  EXPECT_NE(r.out.find("--display=window|terminal|headless"), std::string::npos);
  EXPECT_NE(r.out.find("--audio=auto|none"), std::string::npos);
}

TEST_F(ReaderRun, DirOptionRunsInTheIssueDirectory) {
  WriteFixture();
  std::ofstream(dir_ / "script.txt") << kAtMenu << "key Esc\n";
  const ProcessResult r = test::RunProcess(
      KLV5_READER,
      {"--dir=" + dir_.path().string(), "--display=headless", "--script=" + (dir_ / "script.txt").string()},
      fs::temp_directory_path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

}  // namespace
}  // namespace klv5
