// SPDX-License-Identifier: GPL-2.0-or-later
// Signals end a real-time run of the reader in order, from any stage.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "app/main_sequence.h"
#include "platform/backends/realtime/realtime_backend.h"
#include "platform/launch/run_program.h"
#include "platform/pc/host_signals.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// Starts the reader on the host's clock in a child process, in `dir`.
pid_t StartReader(const fs::path& dir) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (!std::freopen("/dev/null", "w", stdout)) ::_exit(126);
    InstallSignalHandlers();
    RealtimeBackend backend;
    static const char* const argv[] = {"klv5", nullptr};
    ::_exit(RunProgramOn(backend, MachineConfig{}, [] { RunReader(1, argv); }));
  }
  return pid;
}

int WaitExit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit code of `pid` if it ends within `limit`; else it is killed and the answer is -2.
int WaitExitWithin(pid_t pid, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(ReaderSignals, TermInTheMenuStageDeletesTheContentFile) {
  for (int sig : {SIGTERM, SIGHUP}) {
    test::TempDir dir("signal");
    std::string error;
    ASSERT_TRUE(test::WriteIssue(dir.path().string(), test::FixtureContent(), &error)) << error;
    const pid_t pid = StartReader(dir.path());
    // The content file appears once the loading sequence has unpacked it (about 3 s in).
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "klv5.tmp"); }, std::chrono::seconds(30)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, sig);
    EXPECT_EQ(WaitExit(pid), 128 + sig);
    EXPECT_FALSE(fs::exists(dir / "klv5.tmp"));
  }
}

TEST(ReaderSignals, InterruptDuringTheWipeEndsAtOnce) {
  test::TempDir dir("signal");
  std::string error;
  ASSERT_TRUE(test::WriteIssue(dir.path().string(), test::FixtureContent(), &error)) << error;
  const pid_t pid = StartReader(dir.path());
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ::kill(pid, SIGINT);
  EXPECT_EQ(WaitExit(pid), 128 + SIGINT);  // an exit of its own, not a death by the signal
  EXPECT_FALSE(fs::exists(dir / "klv5.tmp"));
}

// A klv5.dat that is a FIFO nobody writes is refused at the point the data file is opened,
// without opening it: a writer never finds a reader at the other end, and the run ends at
// once with the message. A signal before that still ends the run with 128 + the signal.
TEST(ReaderSignals, AFifoAsTheDataFileIsRefusedAndNeverWaitedOn) {
  test::TempDir dir("signal");
  std::string error;
  ASSERT_TRUE(test::WriteIssue(dir.path().string(), test::FixtureContent(), &error)) << error;
  fs::remove(dir / "klv5.dat");
  ASSERT_EQ(::mkfifo((dir / "klv5.dat").c_str(), 0644), 0);
  const pid_t pid = StartReader(dir.path());
  bool readerSeen = false;
  int code = -3;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    // A writer's open that does not wait succeeds only while someone has the FIFO open to read.
    const int fd = ::open((dir / "klv5.dat").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      readerSeen = true;
      ::close(fd);
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (code == -3) {
    ::kill(pid, SIGKILL);
    WaitExit(pid);
  }
  EXPECT_EQ(code, 1) << "the run did not end with the data file's error";
  EXPECT_FALSE(readerSeen);
  EXPECT_FALSE(fs::exists(dir / "klv5.tmp"));
}

TEST(ReaderSignals, TermDuringStartUpWithAFifoAsTheDataFileEndsWith143) {
  test::TempDir dir("signal");
  std::string error;
  ASSERT_TRUE(test::WriteIssue(dir.path().string(), test::FixtureContent(), &error)) << error;
  fs::remove(dir / "klv5.dat");
  ASSERT_EQ(::mkfifo((dir / "klv5.dat").c_str(), 0644), 0);
  const pid_t pid = StartReader(dir.path());
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // in the opening wipe
  ::kill(pid, SIGTERM);
  EXPECT_EQ(WaitExitWithin(pid, std::chrono::seconds(20)), 128 + SIGTERM);
  EXPECT_FALSE(fs::exists(dir / "klv5.tmp"));
}

}  // namespace
}  // namespace klv5
