// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/host_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/host_file_kinds.h"
#include "tests/support/waiting.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// Reads whole files, tails and regular files, replaces files in one step, and checks the
// FileResult of each call: whether it went well, the step that failed, the errno value and the
// message. Tables of cases hold the expected results, and the tests also compare what must stay as
// it was, such as an old target, the file behind a link, or the list of names in the directory.
// Two tests fork: one child writes under a file size limit that must not touch the test itself,
// the other sleeps in the open of a FIFO to show whether anyone opens the other end.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A fresh directory for each test, removed afterwards.
class HostFiles : public testing::Test {
 protected:
  // The test's name and the process id together name the directory, so tests running side by side
  // do not share files. Removing it first clears what a run that was cut short left under the same
  // name.
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ =
        fs::temp_directory_path() / (std::string("klv5-hostfiles-") + info->name() + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  void Plant(const std::string& name, const std::string& contents) const {
    std::ofstream(dir_ / name, std::ios::binary) << contents;
  }
  std::string Contents(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // A set, because a directory is listed in no fixed order. Comparing all the names also shows a
  // temporary file left behind, which a look at the target alone would miss.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  // The temporary name tried first, such as target.part1234 in process 1234. It has to match what
  // the writer picks: otherwise the test of occupied names would plant its link beside the real
  // one and prove nothing.
  std::string Temporary(const std::string& name) const { return PathOf(name) + ".part" + std::to_string(::getpid()); }

  fs::path dir_;
};

TEST_F(HostFiles, AtomicWritesPutTheWholeFileInPlaceAndNothingElse) {
  const struct {
    const char* name;
    const char* before;  // nullptr: no file there yet
    std::string contents;
  } cases[] = {
      {"a new file", nullptr, "fresh"},
      {"replacing a longer file", "the old contents, longer than the new", "new"},
      {"replacing with nothing", "old", ""},
      {"binary bytes", "old", std::string("\0\xFF\r\n\x1A", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty directory, so that target can be the only name expected at
    // its end.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (c.before) Plant("target", c.before);
    const FileResult r = WriteFileAtomically(PathOf("target"), Bytes(c.contents));
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.step, FileStep::None);
    EXPECT_EQ(Contents("target"), c.contents);
    EXPECT_EQ(Names(), std::set<std::string>{"target"});
  }
}

TEST_F(HostFiles, TheNewFileGetsTheAskedModeAndAnExistingLinkIsReplacedNotFollowed) {
  // The mode of a new file depends on the process's umask. Fixed at 022, it makes the expected
  // 0644 hold whatever mask the tests were started with; the old mask is kept to be put back, as
  // it applies to the whole process.
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(WriteFileAtomically(PathOf("private"), Bytes("x"), {.mode = 0600}));
  EXPECT_EQ(fs::status(dir_ / "private").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(WriteFileAtomically(PathOf("plain"), Bytes("x")));
  EXPECT_EQ(fs::status(dir_ / "plain").permissions() & fs::perms::all, fs::perms(0644));
  ::umask(mask);

  // The rename replaces a link at the target itself; what it pointed to stays as it was.
  Plant("victim", "keep");
  fs::create_symlink(dir_ / "victim", dir_ / "link");
  ASSERT_TRUE(WriteFileAtomically(PathOf("link"), Bytes("new")));
  EXPECT_FALSE(fs::is_symlink(dir_ / "link"));
  EXPECT_EQ(Contents("link"), "new");
  EXPECT_EQ(Contents("victim"), "keep");
}

TEST_F(HostFiles, AnOccupiedTemporaryNameIsPassedOverNeverOpened) {
  // Left behind under our process id: a file, and a link that leads somewhere else.
  Plant("victim", "keep");
  // Opening this name for writing without insisting on a new file would follow the link and
  // overwrite victim.
  fs::create_symlink(dir_ / "victim", Temporary("target"));
  Plant("target.part" + std::to_string(::getpid()) + ".1", "stale");
  const FileResult r = WriteFileAtomically(PathOf("target"), Bytes("new"));
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(Contents("target"), "new");
  EXPECT_EQ(Contents("victim"), "keep");
  // The occupied names are not this write's own, so it neither removes nor changes them: the link
  // is still a link and the stale file keeps its bytes.
  EXPECT_TRUE(fs::is_symlink(Temporary("target")));
  EXPECT_EQ(Contents("target.part" + std::to_string(::getpid()) + ".1"), "stale");
}

// Runs a write of `bytes` to `path` in a child process whose files may not grow past
// `limit` bytes, as on a full disk, and reports its result and the child's process id.
FileResult WriteOnAFullDisk(const std::string& path, std::size_t bytes, rlim_t limit, pid_t* writer) {
  // The child works on a copy of the memory, so its result has to come back through a pipe.
  int fds[2];
  if (::pipe(fds) != 0) return FileResult::Failure(FileStep::None, errno, "no pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);  // the write reports EFBIG instead of the signal ending us
    // Sets the soft and the hard limit. An ordinary process cannot raise a hard limit again, so
    // this must happen in the child and not in the test's own process.
    const rlimit r{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
    const FileResult result = WriteFileAtomically(path, std::vector<std::uint8_t>(bytes, 'n'));
    // Three numbers of fixed size go first and the message after them; the message needs no
    // length, as it runs to the end of the pipe.
    const int report[3] = {result.ok, int(result.step), result.error};
    const bool sent = ::write(fds[1], report, sizeof report) == ssize_t(sizeof report) &&
                      ::write(fds[1], result.message.data(), result.message.size()) >= 0;
    ::_exit(sent ? 0 : 1);
  }
  *writer = pid;
  ::close(fds[1]);
  // Starts out as a success: if the child dies without a report, the caller, which expects a
  // failure, fails its check instead of taking the silence for the right error.
  int report[3] = {1, 0, 0};
  std::string message;
  if (::read(fds[0], report, sizeof report) == ssize_t(sizeof report)) {
    char buffer[512];
    // read gives 0 only when no write end is open any more. The parent's own copy must be closed
    // before this loop, or it would wait for itself for ever.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, std::size_t(n));
  }
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  if (report[0]) return {};
  return FileResult::Failure(FileStep(report[1]), report[2], message);
}

TEST_F(HostFiles, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  Plant("target", "the old contents");
  Plant("plain", "not a directory");
  // Each case stops at a later or earlier step of the same write: 5000 bytes run into the limit of
  // 1000 while writing, a path under a plain file allows no temporary to be opened, and a
  // directory at the target is met only by the final rename. The size limit reports EFBIG, where a
  // disk that is really full would say ENOSPC.
  const struct {
    const char* name;
    std::string path;
    std::size_t bytes;  // the disk takes 1000
    FileStep step;
    int error;
  } cases[] = {
      // Faults that hold as root too: no permission is involved. Each message names the
      // target, never the temporary file.
      {"a full disk", PathOf("target"), 5000, FileStep::Write, EFBIG},
      {"a path under a file", PathOf("plain/target"), 10, FileStep::Open, ENOTDIR},
      {"a target that is a directory", PathOf("folder"), 10, FileStep::Rename, EISDIR},
  };
  fs::create_directory(dir_ / "folder");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pid_t writer = 0;
    const FileResult r = WriteOnAFullDisk(c.path, c.bytes, 1000, &writer);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.step, c.step);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.message, c.path + ": " + std::strerror(c.error));
    EXPECT_EQ(Contents("target"), "the old contents");
    EXPECT_EQ(Contents("plain"), "not a directory");
    EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
    // A temporary file left by any of the failures would be a fourth name here.
    EXPECT_EQ(Names(), (std::set<std::string>{"folder", "plain", "target"}));
  }
}

TEST_F(HostFiles, AnUncommittedFileIsRemovedAndTheTargetKept) {
  Plant("target", "old");
  {
    // Nothing commits this file, so the end of the block, where the object is destroyed, has to
    // remove the temporary.
    AtomicFile file(PathOf("target"));
    ASSERT_TRUE(file.Open());
    std::fputs("half of it", file.stream());
    // Both names exist while the file is open: the new bytes go to the temporary, and the target
    // is not touched before a commit.
    EXPECT_EQ(Names(), (std::set<std::string>{"target", "target.part" + std::to_string(::getpid())}));
  }
  EXPECT_EQ(Contents("target"), "old");
  EXPECT_EQ(Names(), std::set<std::string>{"target"});
}

TEST_F(HostFiles, WholeFileReads) {
  Plant("ten", "0123456789");
  Plant("empty", "");
  fs::create_directory(dir_ / "folder");
  // The limit is inclusive: 10 bytes pass a limit of 10 and fail one of 9. A directory can be
  // opened for reading and only the read fails, so its step is Read; ReadRegularFile refuses the
  // same thing at Size.
  const struct {
    const char* name;
    std::string file;
    std::uint64_t limit;
    bool ok;
    FileStep step;
    int error;
    std::string message;
    std::string data;
  } cases[] = {
      {"a file", "ten", kNoSizeLimit, true, FileStep::None, 0, "", "0123456789"},
      {"an empty file", "empty", kNoSizeLimit, true, FileStep::None, 0, "", ""},
      {"a file at the limit", "ten", 10, true, FileStep::None, 0, "", "0123456789"},
      {"a file past the limit", "ten", 9, false, FileStep::Size, EFBIG, PathOf("ten") + ": larger than 9 bytes", ""},
      {"a missing file", "missing", kNoSizeLimit, false, FileStep::Open, ENOENT,
       PathOf("missing") + ": " + std::strerror(ENOENT), ""},
      {"a directory", "folder", kNoSizeLimit, false, FileStep::Read, EISDIR,
       PathOf("folder") + ": " + std::strerror(EISDIR), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Bytes from an earlier use: a good read replaces them, and a failed one leaves the buffer
    // empty rather than with old data.
    std::vector<std::uint8_t> data = Bytes("left over");
    const FileResult r = ReadWholeFile(PathOf(c.file), data, c.limit);
    EXPECT_EQ(r.ok, c.ok) << r.message;
    EXPECT_EQ(r.step, c.step);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(data, Bytes(c.data));
    // Report hands over the message only on failure; after a success the caller's string stays as
    // it was.
    std::string why = "unchanged";
    EXPECT_EQ(r.Report(&why), c.ok);
    EXPECT_EQ(why, c.ok ? "unchanged" : c.message);
  }
}

TEST_F(HostFiles, TheLimitHoldsForAStreamWithoutASize) {
  // A pipe has no size in its directory entry: the limit applies to what arrives.
  for (const std::uint64_t limit : {std::uint64_t(99), std::uint64_t(100)}) {
    SCOPED_TRACE(limit);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // 100 bytes fit into the pipe's buffer, so this returns with nobody reading yet. Closing the
    // write end afterwards gives the reader an end of file to stop at.
    ASSERT_EQ(::write(fds[1], std::string(100, 'p').data(), 100), 100);
    ::close(fds[1]);
    std::vector<std::uint8_t> data;
    // /proc/self/fd gives the open pipe a path, which is what ReadWholeFile takes.
    const FileResult r = ReadWholeFile("/proc/self/fd/" + std::to_string(fds[0]), data, limit);
    ::close(fds[0]);
    EXPECT_EQ(r.ok, limit == 100) << r.message;
    // Past the limit nothing is handed out, not even the 99 bytes that would have fitted.
    EXPECT_EQ(data.size(), limit == 100 ? 100u : 0u);
    EXPECT_EQ(r.step, limit == 100 ? FileStep::None : FileStep::Size);
  }
}

TEST_F(HostFiles, TailReads) {
  Plant("ten", "0123456789");
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0644), 0);  // refused at once, never waited on
  const struct {
    const char* name;
    std::string file;
    std::size_t bytes;
    FileStep step;
    std::string tail;
  } cases[] = {
      {"the last bytes", "ten", 4, FileStep::None, "6789"},
      {"the whole file", "ten", 10, FileStep::None, "0123456789"},
      {"nothing", "ten", 0, FileStep::None, ""},
      {"more than there is", "ten", 11, FileStep::Size, ""},
      {"a missing file", "missing", 1, FileStep::Open, ""},
      {"a directory", "folder", 1, FileStep::Size, ""},
      {"a pipe", "fifo", 1, FileStep::Size, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The length of the buffer is the request: 4 gives "6789", while 11 is more than the file's
    // ten bytes and fails. The question marks would show up in the comparison if a successful read
    // left part of the buffer unfilled.
    std::vector<std::uint8_t> out(c.bytes, '?');
    const FileResult r = ReadFileTail(PathOf(c.file), out);
    EXPECT_EQ(r.ok, c.step == FileStep::None) << r.message;
    EXPECT_EQ(r.step, c.step);
    if (r.ok) { EXPECT_EQ(out, Bytes(c.tail)); }
  }
}

TEST_F(HostFiles, RegularFileReadsRefuseWhatIsNotAFileWithoutWaiting) {
  using test::FileKind;
  Plant("ten", "0123456789");
  constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
  // Cut to 32 bits, 4 GiB + 3 would be 3 and slip under the 1 GiB limit used at the end. A sparse
  // file has this length without taking up the space on disk.
  const bool sparse = test::PlantSparseFile(dir_ / "huge", 4 * kGiB + 3);
  const struct {
    const char* name;
    std::string file;
    std::optional<FileKind> kind;  // what to plant under the name first
    // The text beside the number says what the limit is for and ends the message; without it the
    // message stops after the size.
    SizeLimit limit;
    FileStep step;
    // EISDIR stands for a directory and EINVAL for the FIFO and the devices. The link to itself
    // fails before any kind is known, in the open, with ELOOP.
    int error;
    std::string message;
  } cases[] = {
      {"a file", "ten", {}, {}, FileStep::None, 0, ""},
      {"a file at the limit", "ten", {}, {10, "a test file"}, FileStep::None, 0, ""},
      {"a file past the limit",
       "ten",
       {},
       {9, "a test file"},
       FileStep::Size,
       EFBIG,
       PathOf("ten") + ": larger than 9 bytes, the limit for a test file"},
      {"a limit without a kind", "ten", {}, {9}, FileStep::Size, EFBIG, PathOf("ten") + ": larger than 9 bytes"},
      {"a missing file", "missing", {}, {}, FileStep::Open, ENOENT, PathOf("missing") + ": " + std::strerror(ENOENT)},
      {"a directory",
       "folder",
       FileKind::Directory,
       {},
       FileStep::Size,
       EISDIR,
       PathOf("folder") + ": a directory, not a regular file"},
      {"a FIFO that nobody writes",
       "fifo",
       FileKind::Fifo,
       {},
       FileStep::Size,
       EINVAL,
       PathOf("fifo") + ": a FIFO, not a regular file"},
      {"a link to /dev/null",
       "null",
       FileKind::DevNull,
       {},
       FileStep::Size,
       EINVAL,
       PathOf("null") + ": a character device, not a regular file"},
      {"a link to /dev/zero",
       "zero",
       FileKind::DevZero,
       {},
       FileStep::Size,
       EINVAL,
       PathOf("zero") + ": a character device, not a regular file"},
      {"a link to itself",
       "loop",
       FileKind::LinkLoop,
       {},
       FileStep::Open,
       ELOOP,
       PathOf("loop") + ": " + std::strerror(ELOOP)},
  };
  // Some of these would not fail but hang if they were read like files: a FIFO without a writer
  // keeps a plain open waiting, and /dev/zero has no end.
  const test::BlockingGuard guard(10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.kind) { ASSERT_TRUE(test::PlantKind(dir_ / c.file, *c.kind)); }
    std::vector<std::uint8_t> data = Bytes("left over");
    const FileResult r = ReadRegularFile(PathOf(c.file), data, c.limit);
    EXPECT_EQ(r.ok, c.step == FileStep::None) << r.message;
    EXPECT_EQ(r.step, c.step);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(data, c.step == FileStep::None ? Bytes("0123456789") : Bytes(""));
  }
  // A size of 4 GiB and more is seen whole: over a small limit, and as it is when opened.
  if (!sparse) GTEST_SKIP() << "no sparse files here";
  std::vector<std::uint8_t> data;
  const FileResult r = ReadRegularFile(PathOf("huge"), data, {kGiB, "a test file"});
  EXPECT_EQ(r.error, EFBIG);
  EXPECT_EQ(r.message, PathOf("huge") + ": larger than 1 GiB, the limit for a test file");
  int fd = -1;
  std::uint64_t size = 0;
  ASSERT_TRUE(OpenRegularFile(PathOf("huge"), {}, &fd, &size)) << "unlimited";
  EXPECT_EQ(size, 4 * kGiB + 3);
  // The descriptor reads as a plain blocking one.
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  ::close(fd);
}

// A FIFO with a writer waiting for a reader: the refusal must not be that reader.
TEST_F(HostFiles, ARefusedFifoIsNeverOpened) {
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0644), 0);
  // The child's open for writing sleeps until a reader opens the FIFO. A child still asleep after
  // the calls therefore shows that they looked at the kind of file without opening it.
  const pid_t writer = ::fork();
  if (writer == 0) {
    const int fd = ::open(PathOf("fifo").c_str(), O_WRONLY);  // returns once a reader opens it
    ::_exit(fd >= 0 ? 0 : 1);
  }
  // The writer is asleep in its open: a reader's open would wake it, and it would return.
  const auto waitingInOpen = [&] {
    // State S alone could be some other sleep, so the system call the child sits in has to be an
    // open as well.
    const long call = test::BlockingSystemCall(writer);
    return test::ProcessState(writer) == 'S' && (call == SYS_openat || call == SYS_open);
  };
  // Without this wait the calls below could run before the child has reached its open, and a
  // reader that came and went would not be noticed.
  ASSERT_TRUE(test::WaitUntil(waitingInOpen))
      << "state " << test::ProcessState(writer) << ", system call " << test::BlockingSystemCall(writer);
  std::vector<std::uint8_t> data;
  int fd = -1;
  std::uint64_t size = 0;
  EXPECT_EQ(ReadRegularFile(PathOf("fifo"), data, {}).error, EINVAL);
  EXPECT_EQ(OpenRegularFile(PathOf("fifo"), {}, &fd, &size).error, EINVAL);
  EXPECT_EQ(fd, -1);
  // Still asleep in it, never woken: no reader came.
  EXPECT_TRUE(waitingInOpen()) << "the writer's open was woken: the FIFO was opened";
  int status = 0;
  // With WNOHANG, waitpid gives 0 while the child still runs and its process id once it has ended.
  // As no reader ever comes, the child has to be killed before the last wait.
  EXPECT_EQ(::waitpid(writer, &status, WNOHANG), 0) << "the writer's open returned: the FIFO was opened";
  ::kill(writer, SIGKILL);
  ::waitpid(writer, &status, 0);
}

// A size is given in the largest unit that divides it evenly: 2048 MiB reads as 2 GiB, while 1536
// is one and a half KiB and stays in bytes, as does 4 GiB less one. Zero would divide by every
// unit and is still said in bytes.
TEST(SizeText, SaysRoundSizesInTheirUnit) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 bytes"},
               {1, "1 byte"},
               {14, "14 bytes"},
               {1024, "1 KiB"},
               {1536, "1536 bytes"},
               {64 * 1024, "64 KiB"},
               {32u << 20, "32 MiB"},
               {2048ull << 20, "2 GiB"},
               {0xFFFFFFFFull, "4294967295 bytes"}};
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace klv5
