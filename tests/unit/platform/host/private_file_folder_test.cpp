// SPDX-License-Identifier: GPL-2.0-or-later
// Where a run's private file goes and how it is reached: folders that others may write
// without the sticky bit (or that another user owns) are passed over with the reason; the
// file is reached only through the descriptor it was made with, so that a name swapped under
// it leads nowhere; and what killed runs left behind goes, while a live run's file stays.
#include "platform/host/private_file_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/host/dos_file_places.h"
#include "tests/support/process.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// A fresh issue directory as the current one, XDG_RUNTIME_DIR and TMPDIR fresh folders of
// their own, and the places as a run starts them.
class PrivateFileFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    root_ = fs::temp_directory_path() / ("klv5-private-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* d : {"issue", "runtime", "tmp", "elsewhere"}) fs::create_directories(root_ / d);
    fs::permissions(runtime(), fs::perms(0700));
    fs::permissions(tmp(), fs::perms(0700));
    fs::current_path(root_ / "issue");
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? value : "", value != nullptr});
    }
    ::setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
    ::setenv("TMPDIR", tmp().c_str(), 1);
    ResetFilePlaces();
    MakeNamePrivate("klv5.tmp");
  }
  void TearDown() override {
    ResetFilePlaces();
    for (const Saved& s : saved_) {
      if (s.set) ::setenv(s.name, s.value.c_str(), 1);
      else ::unsetenv(s.name);
    }
    fs::current_path(old_);
    std::error_code ec;
    fs::permissions(runtime(), fs::perms(0700), ec);
    fs::remove_all(root_, ec);
  }

  fs::path runtime() const { return root_ / "runtime"; }
  fs::path tmp() const { return root_ / "tmp"; }
  fs::path victim() const { return root_ / "elsewhere" / "victim"; }
  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Writes `text` as the content file and closes it.
  static void WriteContent(const std::string& text) {
    std::FILE* out = DosOpen("klv5.tmp", "wb");
    ASSERT_NE(out, nullptr) << std::strerror(errno);
    std::fputs(text.c_str(), out);
    ASSERT_EQ(std::fclose(out), 0);
  }
  static std::string ReadContent() {
    std::FILE* in = DosOpen("klv5.tmp", "rb");
    if (!in) return "(cannot open)";
    std::string text;
    for (int c; (c = std::fgetc(in)) != EOF;) text += char(c);
    std::fclose(in);
    return text;
  }

  struct Saved {
    const char* name;
    std::string value;
    bool set;
  };
  fs::path old_, root_;
  std::vector<Saved> saved_;
};

TEST_F(PrivateFileFolder, FoldersOthersCanWriteWithoutTheStickyBitArePassedOverSayingWhy) {
  struct Case {
    unsigned mode;
    const char* reason;  // nullptr: the folder is used
  };
  for (const Case c : {Case{0700, nullptr}, Case{0755, nullptr}, Case{01777, nullptr}, Case{01770, nullptr},
                       Case{0777, "writable by every user, without the sticky bit"},
                       Case{0733, "writable by every user, without the sticky bit"},
                       Case{0770, "writable by its group, without the sticky bit"}}) {
    SCOPED_TRACE(c.mode);
    ResetFilePlaces();
    MakeNamePrivate("klv5.tmp");
    fs::permissions(runtime(), fs::perms(c.mode));
    WriteContent("content");
    const fs::path made = DosFileName("klv5.tmp");
    EXPECT_EQ(made.parent_path(), c.reason ? tmp() : runtime());
    if (c.reason)
      EXPECT_EQ(PrivateFileNote(), runtime().string() + ": " + c.reason + "; passed over for the run's own files");
    else EXPECT_EQ(PrivateFileNote(), "");
    EXPECT_EQ(ReadContent(), "content");
  }
  // Where every folder is unsafe, no file is made.
  fs::permissions(runtime(), fs::perms(0777));
  fs::permissions(tmp(), fs::perms(0777));
  ResetFilePlaces();
  MakeNamePrivate("klv5.tmp");
  errno = 0;
  EXPECT_EQ(DosOpen("klv5.tmp", "wb"), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_TRUE(Names(runtime()).empty());
  EXPECT_TRUE(Names(tmp()).empty());
  fs::permissions(tmp(), fs::perms(0700));
}

TEST_F(PrivateFileFolder, AFolderOfAnotherUserIsPassedOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  // The folder an unprivileged user (nobody) owns, sticky and writable by all, as /tmp is.
  ASSERT_EQ(::chown(runtime().c_str(), 65534, 65534), 0);
  fs::permissions(runtime(), fs::perms(01777));
  WriteContent("content");
  EXPECT_EQ(fs::path(DosFileName("klv5.tmp")).parent_path(), tmp());
  EXPECT_EQ(PrivateFileNote(), runtime().string() + ": owned by another user; passed over for the run's own files");
}

// Another user who could swap the file's name (or a link put there) reaches nothing: every
// write and read after the first goes through the descriptor the file was made with.
TEST_F(PrivateFileFolder, TheContentFileIsReachedOnlyThroughItsDescriptor) {
  test::WriteFile(victim(), "the victim's own");
  WriteContent("first");
  const fs::path made = DosFileName("klv5.tmp");
  struct stat st {};
  ASSERT_EQ(::stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  fs::rename(made, runtime() / "moved-away");
  fs::create_symlink(victim(), made);
  WriteContent("second, longer");
  EXPECT_EQ(Contents(victim()), "the victim's own");
  EXPECT_EQ(ReadContent(), "second, longer");
  EXPECT_EQ(Contents(runtime() / "moved-away"), "second, longer");
  EXPECT_EQ(FileSizeByName("klv5.tmp"), 14u);
  std::uint8_t tail[6];
  ASSERT_TRUE(DosReadTail("klv5.tmp", tail));
  EXPECT_EQ(std::string(tail, tail + 6), "longer");
  // Deleting removes a name only while it is the file's: the link put there stays.
  EXPECT_TRUE(DosDelete("klv5.tmp"));
  EXPECT_FALSE(DosFileExists("klv5.tmp"));
  EXPECT_TRUE(fs::is_symlink(made));
  EXPECT_EQ(Contents(victim()), "the victim's own");
  // Its own name is removed at the end as before.
  WriteContent("third");
  const fs::path again = DosFileName("klv5.tmp");
  RemovePrivateFiles();
  EXPECT_FALSE(fs::exists(again));
}

// A process id that no process has now: a child's that has ended and been waited for.
pid_t EndedPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST_F(PrivateFileFolder, FilesOfEndedRunsGoAndEveryOtherStays) {
  test::WriteFile(victim(), "the victim's own");
  const std::string dead = std::to_string(EndedPid());
  // A live process: a child that waits until the test lets it go.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  const pid_t live = ::fork();
  if (live == 0) {
    char byte;
    ::close(gate[1]);
    [[maybe_unused]] const ssize_t n = ::read(gate[0], &byte, 1);
    ::_exit(0);
  }
  ::close(gate[0]);
  const auto plant = [&](const std::string& name) {
    test::WriteFile(runtime() / name, "left by " + name);
    return name;
  };
  const std::string ended = plant("klv5-" + dead + "-abcDE1.tmp");
  const std::string endedInTmp = "klv5-" + dead + "-Zz9zz9.tmp";
  test::WriteFile(tmp() / endedInTmp, "left");
  std::vector<std::string> kept = {
      plant("klv5-" + std::to_string(live) + "-abcDE2.tmp"),  // a live run's
      plant("klv5-" + dead + "-abc.tmp"),                     // not the reader's naming
      plant("klv5-" + dead + "-abcDE3.dat"),
      plant("other-" + dead + "-abcDE4.tmp"),
      plant("klv5-x" + dead + "-abcDE5.tmp"),
  };
  // A link named as a leftover, to a file outside: neither goes.
  fs::create_symlink(victim(), runtime() / ("klv5-" + dead + "-link01.tmp"));
  kept.push_back("klv5-" + dead + "-link01.tmp");
  ASSERT_EQ(::mkfifo((runtime() / ("klv5-" + dead + "-fifo01.tmp")).c_str(), 0600), 0);
  kept.push_back("klv5-" + dead + "-fifo01.tmp");
  // A file held locked, as a live run of another PID namespace holds its own.
  const std::string locked = plant("klv5-" + dead + "-lock01.tmp");
  kept.push_back(locked);
  const int held = ::open((runtime() / locked).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_SH), 0);
  if (::geteuid() == 0) {
    // Another user's leftover stays that user's business.
    const std::string theirs = plant("klv5-" + dead + "-their1.tmp");
    ASSERT_EQ(::chown((runtime() / theirs).c_str(), 65534, 65534), 0);
    kept.push_back(theirs);
  }

  WriteContent("content");
  std::vector<std::string> expected = kept;
  expected.push_back(fs::path(DosFileName("klv5.tmp")).filename().string());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(runtime()), expected);
  EXPECT_EQ(Contents(victim()), "the victim's own");
  // The temporary folder is only cleaned where a file is made in it.
  EXPECT_EQ(Names(tmp()), std::vector<std::string>{endedInTmp});

  ::close(held);
  ::close(gate[1]);
  int status = 0;
  ::waitpid(live, &status, 0);
}

}  // namespace
}  // namespace klv5
