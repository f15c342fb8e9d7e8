// SPDX-License-Identifier: GPL-2.0-or-later
// Whole headless runs of the platform demo program, driven by scripts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/render/png_writer.h"
#include "tests/support/process.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  int exitCode = -1;
  std::string out, err;
};

class HeadlessRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("klv5-headless-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  RunResult Start(const std::string& script, const std::string& extra = "") {
    std::ofstream(dir_ / "script.txt") << script;
    const std::string cmd = std::string(KLV5_PLATFORM_DEMO) + " --script=" + (dir_ / "script.txt").string() +
                            " --dump-dir=" + (dir_ / "dump").string() + " " + extra + " >" + (dir_ / "out").string() +
                            " 2>" + (dir_ / "err").string();
    const int status = std::system(cmd.c_str());
    RunResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = test::ReadFile(dir_ / "out");
    r.err = test::ReadFile(dir_ / "err");
    return r;
  }
  std::string Dump(const std::string& name) { return test::ReadFile(dir_ / "dump" / (name + ".txt")); }
  std::string Row(const std::string& dump, int row) {
    std::istringstream in(dump);
    std::string line;
    for (int i = 0; i < row && std::getline(in, line);) ++i;
    return line.substr(0, line.find_last_not_of(' ') + 1);
  }

  fs::path dir_;
};

TEST_F(HeadlessRun, ScriptDrivesTheProgramAndSnapshotsShowTheScreenAtTheirTime) {
  const RunResult r = Start(
      "wait 0.1\n"
      "snap early\n"
      "wait 1\n"
      "key F1\n"
      "text q\n"
      "wait 0.2\n"
      "snap keys\n"
      "key Esc\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "bye\n");
  EXPECT_EQ(r.err, "");
  // 0.1 s is seven frames in: the retraces 1 to 7 have drawn frames 0 to 6.
  EXPECT_EQ(Row(Dump("early"), 2), "frame 6");
  EXPECT_EQ(Row(Dump("early"), 1), "platform demo");
  EXPECT_EQ(Row(Dump("keys"), 2), "frame 9");
  EXPECT_EQ(Row(Dump("keys"), 4), "key q");  // F1 came first, then q replaced it
  EXPECT_EQ(Row(Dump("keys"), 3), "mouse 2");
  // The attribute half of the dump: row 1 is white on blue for "platform demo".
  const std::string dump = Dump("keys");
  std::istringstream in(dump);
  std::string line;
  for (int i = 0; i < 27; ++i) std::getline(in, line);
  EXPECT_EQ(line.substr(0, 4), "1F1F");
  // The program's output reaches the screen too, at the cursor, which PutString never moved.
  EXPECT_EQ(Row(Dump("exit"), 1), "byetform demo");
  FrameImage png;
  std::string error;
  ASSERT_TRUE(ReadPng((dir_ / "dump" / "keys.png").string(), png, &error)) << error;
  EXPECT_EQ(png.width, 720);
  EXPECT_EQ(png.height, 400);
}

TEST_F(HeadlessRun, ExtendedKeysAndMouseArriveAsTheBiosAndDriverGiveThem) {
  const RunResult r = Start(
      "wait 0.5\n"
      "key Down\n"
      "mouse y +16\n"
      "mouse left down\n"
      "wait 0.1\n"
      "snap state\n"
      "key x\n");
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(Row(Dump("state"), 4), "ext 50");
  EXPECT_EQ(Row(Dump("state"), 5), "y=112 L -");
}

TEST_F(HeadlessRun, NoMouseDriverMeansNoButtonsAndAStillPointer) {
  const RunResult r = Start("wait 0.5\nmouse y +16\nmouse left down\nwait 0.1\nsnap state\nkey Esc\n", "--mouse=none");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Row(Dump("state"), 3), "no mouse");
  EXPECT_EQ(Row(Dump("state"), 5), "y=0 - -");
}

TEST_F(HeadlessRun, TheRunEndsWhenTheScriptRunsOut) {
  const RunResult r = Start("wait 0.5\nkey a\n");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "headless: script ended\n");
  EXPECT_EQ(Row(Dump("exit"), 4), "key a");
}

TEST_F(HeadlessRun, UntilHoldsTheScriptUntilTheScreenShowsItsText) {
  // The frames are counted without a look at the keys; the until holds the snapshot and the
  // key until the program polls for input with the last frame's number on the screen.
  const RunResult r = Start("until frame 9\nsnap seen\nkey a\nwait 0.05\nsnap after\nkey Esc\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Row(Dump("seen"), 2), "frame 9");
  EXPECT_EQ(Row(Dump("seen"), 4), "");
  EXPECT_EQ(Row(Dump("after"), 4), "key a");
}

TEST_F(HeadlessRun, UntilEndsTheRunWhenItsTextNeverShows) {
  struct Case {
    const char* script;
    const char* error;
  };
  for (const Case& c : {
           // The text never comes while the program polls and counts frames.
           Case{"ceiling 0.5\nuntil frame 10\nkey Esc\n",
                "headless: line 2: the screen did not show 'frame 10' within 0.5 s\n"},
           // Nor while it waits for a key that the until holds back.
           Case{"wait 0.5\nuntil key b\nkey Esc\n", "headless: line 2: the screen did not show 'key b' within 60 s\n"},
       }) {
    const RunResult r = Start(c.script);
    EXPECT_EQ(r.exitCode, 3) << c.script;
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(Row(Dump("exit"), 2), "frame 9") << c.script;  // the key after the until never came
    EXPECT_EQ(Row(Dump("exit"), 4), "") << c.script;
  }
}

TEST_F(HeadlessRun, BadOptionsAndScriptsAreRefusedBeforeTheRun) {
  RunResult r = Start("wait 1\nkey Sideways\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("script.txt:2: unknown key 'Sideways'"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "dump" / "exit.txt"));
  r = Start("key Esc\n", "--mouse=4");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("--mouse takes none, 2 or 3"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace klv5
