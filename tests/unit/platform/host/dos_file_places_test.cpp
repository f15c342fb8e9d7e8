// SPDX-License-Identifier: GPL-2.0-or-later
// The DOS names placed on the host: a write directory over the issue's, and private names
// whose files are the run's own.
#include "platform/host/dos_file_places.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/issue_state_directory.h"
#include "tests/support/process.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// The current directory is the issue's (a fresh one), XDG_RUNTIME_DIR a fresh one of its
// own, and the places as a run starts them.
class DosFilePlaces : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    root_ = fs::temp_directory_path() / ("klv5-places-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "issue");
    fs::create_directories(root_ / "runtime");
    fs::current_path(root_ / "issue");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    oldRuntime_ = runtime ? runtime : "";
    hadRuntime_ = runtime != nullptr;
    ::setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    ResetFilePlaces();
  }
  void TearDown() override {
    ResetFilePlaces();
    if (hadRuntime_) ::setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    fs::current_path(old_);
    fs::remove_all(root_);
  }
  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::vector<fs::path> RuntimeFiles() const {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(root_ / "runtime")) files.push_back(e.path());
    return files;
  }
  fs::path State() const { return root_ / "state" / "issue-key"; }

  fs::path old_, root_;
  std::string oldRuntime_;
  bool hadRuntime_ = false;
};

TEST_F(DosFilePlaces, WrittenFilesGoToTheWriteDirectoryAndAreFoundThereFirst) {
  test::WriteFile("KLV5.CFG", "the issue's own");
  test::WriteFile("klv5.dat", "data");
  SetWriteDirectory(State().string());
  EXPECT_FALSE(WriteDirectoryUsed());
  // Reading finds the issue's file while the write directory has none.
  EXPECT_EQ(DosFileName("klv5.cfg"), "KLV5.CFG");
  EXPECT_FALSE(WriteDirectoryUsed());
  // Writing goes to the write directory, made (mode 0700) for it, under the lower-case name.
  std::FILE* f = DosOpen("klv5.cfg", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("saved", f);
  std::fclose(f);
  EXPECT_TRUE(WriteDirectoryUsed());
  struct stat st {};
  ASSERT_EQ(::stat(State().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(Contents(State() / "klv5.cfg"), "saved");
  EXPECT_EQ(Contents("KLV5.CFG"), "the issue's own");
  // From now on the written file is the one found, for reading and for writing again.
  EXPECT_EQ(DosFileName("KLV5.CFG"), (State() / "klv5.cfg").string());
  EXPECT_EQ(DosWritePath("KLV5.CFG"), (State() / "klv5.cfg").string());
  EXPECT_EQ(FileSizeByName("klv5.cfg"), 5u);
  EXPECT_EQ(FileSizeByName("klv5.dat"), 4u);
  // Deleting takes only what was written.
  EXPECT_TRUE(DosDelete("klv5.cfg"));
  EXPECT_FALSE(DosDelete("klv5.cfg"));
  EXPECT_FALSE(DosDelete("klv5.dat"));
  EXPECT_TRUE(fs::exists("KLV5.CFG"));
  EXPECT_TRUE(fs::exists("klv5.dat"));
}

TEST_F(DosFilePlaces, CreateNewTakesNoNameThatTheIssueOrTheWriteDirectoryHas) {
  test::WriteFile("klvsave0.bin", "the issue's");
  SetWriteDirectory(State().string());
  errno = 0;
  EXPECT_EQ(DosCreateNew("klvsave0.bin"), nullptr);
  EXPECT_EQ(errno, EEXIST);
  std::FILE* f = DosCreateNew("KLVSAVE1.BIN");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::is_regular_file(State() / "klvsave1.bin"));
  EXPECT_FALSE(fs::exists("klvsave1.bin"));
  EXPECT_EQ(DosCreateNew("klvsave1.bin"), nullptr);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(DirectoryForNewFiles(), State().string());
}

TEST_F(DosFilePlaces, APrivateNamesFileIsTheRunsOwnOutsideTheIssue) {
  test::WriteFile("klv5.tmp", "another run's");
  MakeNamePrivate("KLV5.TMP");
  EXPECT_FALSE(DosFileExists("klv5.tmp"));  // the issue's klv5.tmp is not this run's
  EXPECT_EQ(DosOpen("klv5.tmp", "rb"), nullptr);
  std::FILE* out = DosOpen("klv5.tmp", "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("content", out);
  ASSERT_EQ(std::fclose(out), 0);
  const std::vector<fs::path> files = RuntimeFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  EXPECT_EQ(name.rfind("klv5-" + std::to_string(::getpid()) + "-", 0), 0u) << name;
  EXPECT_EQ(files[0].extension(), ".tmp");
  struct stat st {};
  ASSERT_EQ(::stat(files[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(DosFileName("klv5.tmp"), files[0].string());
  EXPECT_EQ(FileSizeByName("klv5.tmp"), 7u);
  std::FILE* in = DosOpen("klv5.tmp", "rb");
  ASSERT_NE(in, nullptr);
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, 7, in), 7u);
  std::fclose(in);
  EXPECT_STREQ(text, "content");
  EXPECT_EQ(Contents("klv5.tmp"), "another run's");
  // Deleted by the program, it is gone; created again, it is a new file of the run's own.
  EXPECT_TRUE(DosDelete("klv5.tmp"));
  EXPECT_TRUE(RuntimeFiles().empty());
  EXPECT_FALSE(DosFileExists("klv5.tmp"));
  std::FILE* again = DosCreateNew("klv5.tmp");
  ASSERT_NE(again, nullptr);
  std::fclose(again);
  EXPECT_EQ(RuntimeFiles().size(), 1u);
  // The end of the run removes it, wherever the program left it.
  RemovePrivateFiles();
  EXPECT_TRUE(RuntimeFiles().empty());
  EXPECT_EQ(Contents("klv5.tmp"), "another run's");
}

TEST_F(DosFilePlaces, APrivateFileGoesToTheTemporaryDirectoryWhenTheRuntimeOneIsMissing) {
  ::setenv("XDG_RUNTIME_DIR", (root_ / "missing").c_str(), 1);
  const char* tmp = std::getenv("TMPDIR");
  const std::string oldTmp = tmp ? tmp : "";
  ::setenv("TMPDIR", (root_ / "runtime").c_str(), 1);
  MakeNamePrivate("klv5.tmp");
  std::FILE* out = DosOpen("klv5.tmp", "wb");
  ASSERT_NE(out, nullptr);
  std::fclose(out);
  EXPECT_EQ(RuntimeFiles().size(), 1u);
  // Where neither exists, nothing is created.
  ::setenv("TMPDIR", (root_ / "missing").c_str(), 1);
  EXPECT_TRUE(DosDelete("klv5.tmp"));
  errno = 0;
  EXPECT_EQ(DosOpen("klv5.tmp", "wb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  if (tmp) ::setenv("TMPDIR", oldTmp.c_str(), 1);
  else ::unsetenv("TMPDIR");
  EXPECT_FALSE(fs::exists(root_ / "missing"));
}

TEST_F(DosFilePlaces, WritingOpensOnlyRegularFilesAndFollowsNoLink) {
  test::WriteFile(root_ / "victim", "the victim's own");
  fs::create_symlink(root_ / "victim", "klvsave0.bin");
  fs::create_symlink(root_ / "nowhere", "klvsave1.bin");
  ASSERT_EQ(::mkfifo("klvsave2.bin", 0644), 0);
  fs::create_directory("klvsave3.bin");
  for (const char* name : {"klvsave0.bin", "klvsave1.bin", "klvsave2.bin", "klvsave3.bin"}) {
    for (const char* mode : {"wb", "ab", "r+b"}) {
      errno = 0;
      std::FILE* f = DosOpen(name, mode);
      EXPECT_EQ(f, nullptr) << name << " " << mode;
      if (f) std::fclose(f);
      EXPECT_NE(errno, 0) << name << " " << mode;
    }
  }
  EXPECT_EQ(Contents(root_ / "victim"), "the victim's own");
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
  // Nor is a directory opened for reading, as DOS opens none.
  errno = 0;
  EXPECT_EQ(DosOpen("klvsave3.bin", "rb"), nullptr);
  EXPECT_EQ(errno, EISDIR);
}

// The state directory's key: the issue directory's name and a hash of its data file, so a
// copy of the issue elsewhere finds the same one and another issue another.
TEST_F(DosFilePlaces, TheStateDirectoryIsNamedAfterTheIssue) {
  test::WriteFile("KLV5.DAT", "an issue");
  const char* state = std::getenv("XDG_STATE_HOME");
  const std::string oldState = state ? state : "";
  ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
  const std::string dir = IssueStateDirectory("klv5", "klv5.dat");
  EXPECT_EQ(dir.rfind((root_ / "state" / "klv5" / "issue-").string(), 0), 0u) << dir;
  const std::string key = fs::path(dir).filename().string();
  ASSERT_EQ(key.size(), 14u) << key;
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef", 6), std::string::npos) << key;
  test::WriteFile("KLV5.DAT", "another issue");
  EXPECT_NE(IssueStateDirectory("klv5", "klv5.dat"), dir);
  test::WriteFile("KLV5.DAT", "an issue");
  EXPECT_EQ(IssueStateDirectory("klv5", "klv5.dat"), dir);
  // Without XDG_STATE_HOME, under the home directory.
  ::unsetenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  const std::string oldHome = home ? home : "";
  ::setenv("HOME", (root_ / "home").c_str(), 1);
  EXPECT_EQ(IssueStateDirectory("klv5", "klv5.dat"), (root_ / "home" / ".local" / "state" / "klv5" / key).string());
  if (home) ::setenv("HOME", oldHome.c_str(), 1);
  else ::unsetenv("HOME");
  if (state) ::setenv("XDG_STATE_HOME", oldState.c_str(), 1);
  // A writable issue keeps everything where it is.
  PlaceWritesOutsideReadOnlyIssue("klv5", "klv5.dat");
  EXPECT_EQ(WriteDirectory(), "");
}

}  // namespace
}  // namespace klv5
