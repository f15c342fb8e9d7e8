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
#include <fstream>
#include <string>
#include <thread>

#include "app/main_sequence.h"
#include "platform/backends/realtime/realtime_backend.h"
#include "platform/host/host_signals.h"
#include "platform/launch/run_program.h"
#include "platform/pc/machine.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tests/support/waiting.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// The backend on the host's clock, telling the test how far the run has come by files it
// makes in the run's directory: "waiting" once the program first waits on the clock (the
// opening wipe, the first thing it does, waits for retraces), "shown" once the text screen
// holds `text`.
class WatchedBackend : public RealtimeBackend {
 public:
  explicit WatchedBackend(std::string text) : text_(std::move(text)) {}

  void WaitUntil(Machine& machine, Nanos deadline) override {
    NoteWaiting();
    RealtimeBackend::WaitUntil(machine, deadline);
  }
  void SpendTime(Machine& machine, Nanos duration) override {
    NoteWaiting();
    RealtimeBackend::SpendTime(machine, duration);
  }

 protected:
  void Present(Machine& machine) override {
    RealtimeBackend::Present(machine);
    if (shown_ || text_.empty()) return;
    const VgaState& vga = machine.vga();
    std::string screen;
    for (int cell = 0; cell < vga.columns * vga.rows; ++cell) screen += char(vga.textMemory[std::size_t(cell) * 2]);
    if (screen.find(text_) == std::string::npos) return;
    shown_ = true;
    std::ofstream("shown") << text_;
  }

 private:
  void NoteWaiting() {
    if (waiting_) return;
    waiting_ = true;
    std::ofstream("waiting") << "waiting";
  }
  std::string text_;
  bool waiting_ = false, shown_ = false;
};

// Starts the reader on the host's clock in a child process, in `dir`; see WatchedBackend for
// `text`.
pid_t StartReader(const fs::path& dir, const std::string& text = "") {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (!std::freopen("/dev/null", "w", stdout)) ::_exit(126);
    InstallSignalHandlers();
    WatchedBackend backend(text);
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
int WaitExitWithin(pid_t pid, std::chrono::milliseconds limit) {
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

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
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
    const pid_t pid = StartReader(dir.path(), "Initializing Sound System");
    // The content file appears once the loading sequence has unpacked it (about 3 s in); the
    // last status line comes after it has been read.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "klv5.tmp"); }, test::kPatience));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "shown"); }, test::kPatience));
    ::kill(pid, sig);
    EXPECT_EQ(WaitExitWithin(pid, test::kPatience), 128 + sig);
    EXPECT_FALSE(fs::exists(dir / "klv5.tmp"));
  }
}

TEST(ReaderSignals, InterruptDuringTheWipeEndsAtOnce) {
  test::TempDir dir("signal");
  std::string error;
  ASSERT_TRUE(test::WriteIssue(dir.path().string(), test::FixtureContent(), &error)) << error;
  const pid_t pid = StartReader(dir.path());
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "waiting"); }, test::kPatience));  // in the opening wipe
  ::kill(pid, SIGINT);
  EXPECT_EQ(WaitExitWithin(pid, test::kPatience), 128 + SIGINT);  // an exit of its own, not a death by the signal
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
  const auto until = std::chrono::steady_clock::now() + test::kPatience;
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
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "waiting"); }, test::kPatience));  // in the opening wipe
  ::kill(pid, SIGTERM);
  EXPECT_EQ(WaitExitWithin(pid, test::kPatience), 128 + SIGTERM);
  EXPECT_FALSE(fs::exists(dir / "klv5.tmp"));
}

}  // namespace
}  // namespace klv5
