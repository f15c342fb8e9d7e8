// SPDX-License-Identifier: GPL-2.0-or-later
// Signals end a real-time run of the reader in order, from any stage.
#include <gtest/gtest.h>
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
    std::freopen("/dev/null", "w", stdout);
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

}  // namespace
}  // namespace klv5
