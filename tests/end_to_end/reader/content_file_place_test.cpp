// SPDX-License-Identifier: GPL-2.0-or-later
// Where whole runs of the reader keep their content file: what a killed run left behind goes
// at the next start while a live reader's file stays, and a runtime folder that other users
// may write without the sticky bit is passed over, saying why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::TempDir;

class ContentFilePlace : public ::testing::Test {
 protected:
  ContentFilePlace() : dir_("contentplace"), runtime_("contentplace-runtime"), tmp_("contentplace-tmp") {
    std::string error;
    EXPECT_TRUE(test::WriteIssue(dir_.path().string(), test::FixtureContent(), &error)) << error;
    // The Sound Blaster, so that the music plays into --audio-out.
    EXPECT_TRUE(
        test::WriteFileBytes((dir_ / "klv5.cfg").string(), test::SoundConfigBytes(3, -1, -1, -1, -1, 44100, 0), &error))
        << error;
    std::ofstream(dir_ / "long.txt") << "wait 600\nkey Esc\n";
    std::ofstream(dir_ / "brief.txt") << "until MAIN MENU\nkey Esc\n";
  }
  ~ContentFilePlace() override {
    for (const int fd : pipes_) ::close(fd);
  }

  test::ProcessOptions Options() const {
    test::ProcessOptions options;
    options.environment = {"XDG_RUNTIME_DIR=" + runtime_.path().string(), "TMPDIR=" + tmp_.path().string()};
    options.timeLimitSeconds = 120;
    return options;
  }
  std::vector<std::string> Args(const std::string& script, const std::string& audioOut = "") const {
    std::vector<std::string> a = {"/novga", "--display=headless", "--script=" + (dir_ / script).string(),
                                  "--dump-dir=" + (dir_ / ("dump-" + script)).string()};
    if (!audioOut.empty()) a.push_back("--audio-out=" + audioOut);
    return a;
  }

  // A reader that stays: its music goes into a small pipe nobody reads, where its first
  // write past the pipe's room stops it. Returns once its content file is there.
  test::StartedProcess StartStuckReader(const std::string& tag) {
    const fs::path pipe = dir_ / (tag + ".pipe");
    EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int music = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(music, 0);
    ::fcntl(music, F_SETPIPE_SZ, 4096);
    pipes_.push_back(music);
    test::StartedProcess reader =
        test::StartProcess(KLV5_READER, Args("long.txt", pipe.string()), dir_.path(), Options());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (test::ContentFilesIn(runtime_.path(), reader.pid()).empty()) {
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "the reader made no content file";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return reader;
  }

  TempDir dir_, runtime_, tmp_;
  std::vector<int> pipes_;
};

TEST_F(ContentFilePlace, WhatAKilledRunLeftGoesAtTheNextStartAndALiveReadersFileStays) {
  test::StartedProcess live = StartStuckReader("live");
  test::StartedProcess killed = StartStuckReader("killed");
  const std::vector<fs::path> liveFiles = test::ContentFilesIn(runtime_.path(), live.pid());
  const std::vector<fs::path> leftover = test::ContentFilesIn(runtime_.path(), killed.pid());
  ASSERT_EQ(liveFiles.size(), 1u);
  ASSERT_EQ(leftover.size(), 1u);
  ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
  EXPECT_EQ(killed.Wait(60).exitCode, 128 + SIGKILL);
  ASSERT_TRUE(fs::exists(leftover[0])) << "a killed run removed its file after all";

  const ProcessResult next = test::RunProcess(KLV5_READER, Args("brief.txt"), dir_.path(), Options());
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(next.err, "");
  EXPECT_FALSE(fs::exists(leftover[0])) << "the killed run's content file is still there";
  EXPECT_TRUE(fs::exists(liveFiles[0])) << "a live reader's content file was removed";
  EXPECT_EQ(test::ContentFilesIn(runtime_.path()), liveFiles);

  ::kill(live.pid(), SIGKILL);
  live.Wait(60);
}

TEST_F(ContentFilePlace, ARuntimeFolderOthersCanWriteIsPassedOverSayingWhy) {
  fs::permissions(runtime_.path(), fs::perms(0777));
  const ProcessResult r = test::RunProcess(KLV5_READER, Args("brief.txt"), dir_.path(), Options());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, runtime_.path().string() +
                       ": writable by every user, without the sticky bit; passed over for the run's own files\n");
  EXPECT_TRUE(test::ContentFilesIn(runtime_.path()).empty());
  EXPECT_TRUE(test::ContentFilesIn(tmp_.path()).empty());  // the run ended in order
  // With no safe folder at all, the run says so and where.
  fs::permissions(tmp_.path(), fs::perms(0777));
  const ProcessResult none = test::RunProcess(KLV5_READER, Args("brief.txt"), dir_.path(), Options());
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.out.find("KLV_ERROR : Can't create temporary file! (klv5.tmp)"), std::string::npos) << none.out;
  EXPECT_EQ(none.err, runtime_.path().string() + ": writable by every user, without the sticky bit\n");
  fs::permissions(tmp_.path(), fs::perms(0700));
}

}  // namespace
}  // namespace klv5
