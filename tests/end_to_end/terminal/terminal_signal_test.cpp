// SPDX-License-Identifier: GPL-2.0-or-later
// Signals sent to the reader while it shows its menu on a pseudo-terminal: each one that
// ends the run ends it in order, and every end gives the terminal back (modes, colours,
// cursor, no mouse reports) and removes the content file.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tests/support/pty_child.h"
#include "tests/support/waiting.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

using test::kPatience;
// What the reader writes when it gives the terminal back: colours reset, cursor shown,
// mouse reports off.
constexpr char kGiveBack[] = "\x1b[0m\x1b[?25h\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The reader in the fixture issue, in a session of its own on a 100 x 30 pseudo-terminal,
// with every signal at its default action as a shell starts it.
class ReaderOnPty {
 public:
  explicit ReaderOnPty(const fs::path& dir, long fileSizeLimit = -1) {
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 30;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    ::tcgetattr(slave_, &original_);
    pid_ = ::fork();
    if (pid_ == 0) {
      test::BecomePtyChild(master_, slave_, dir);
      if (fileSizeLimit >= 0) {
        rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execl(KLV5_READER, "klv5", "--display=terminal", "/novga", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    reader_ = std::thread([this] {
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char buffer[8192];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) {
          if (n < 0 && errno == EIO) {  // no process holds the terminal at the moment
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
          }
          break;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        output_.append(buffer, std::size_t(n));
      }
    });
  }
  ~ReaderOnPty() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  // The output from `from` on.
  std::string OutputFrom(std::size_t from) {
    std::lock_guard<std::mutex> lock(mutex_);
    return from < output_.size() ? output_.substr(from) : std::string();
  }
  bool WaitForOutput(const std::string& text) {
    return WaitFor([&] { return Output().find(text) != std::string::npos; });
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // Waits for the process to end; its wait status, or -1 if it did not end in time.
  int WaitEnd() {
    int status = 0;
    const bool ended = WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended) return -1;
    ended_ = true;
    // What the reader wrote last is through the terminal once a mark written after it on the
    // same side has come out at this end; the mark is no part of the output then.
    static constexpr char kMark[] = "\x01klv5-test-end\x01";
    if (::write(slave_, kMark, sizeof kMark - 1) != ssize_t(sizeof kMark - 1)) return -1;
    if (!WaitForOutput(kMark)) return -1;
    std::lock_guard<std::mutex> lock(mutex_);
    output_.erase(output_.rfind(kMark));
    return status;
  }
  bool Running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  termios Modes() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }
  const termios& original() const { return original_; }

 private:
  int master_ = -1, slave_ = -1;
  termios original_{};
  pid_t pid_ = -1;
  bool ended_ = false;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string output_;
};

class ReaderSignal : public ::testing::TestWithParam<int> {
 protected:
  ReaderSignal() : dir_("pty-signal") {
    std::string error;
    EXPECT_TRUE(test::WriteIssue(dir_.path().string(), test::FixtureContent(), &error)) << error;
  }
  // Starts the reader and waits for its menu, with the terminal raw and mouse reports on.
  void StartInTheMenu(ReaderOnPty& reader) {
    ASSERT_TRUE(reader.started());
    ASSERT_TRUE(reader.WaitForOutput("Framed article")) << reader.Output();
    // The content file is the run's own, outside the issue.
    ASSERT_EQ(test::ContentFilesOf(reader.pid()).size(), 1u);
    EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
    EXPECT_NE(reader.Output().find(kMouseOn), std::string::npos);
    EXPECT_EQ(reader.Modes().c_lflag & (ICANON | ECHO), 0u);
  }
  // The terminal as it was before the reader: line editing, echo, no mouse reports asked
  // for after the reader gave it back.
  void ExpectTheTerminalGivenBack(ReaderOnPty& reader, std::size_t outputFrom) {
    const std::string end = reader.OutputFrom(outputFrom);
    const std::size_t givenBack = end.rfind(kGiveBack);
    EXPECT_NE(givenBack, std::string::npos) << end;
    if (givenBack != std::string::npos) { EXPECT_EQ(end.find(kMouseOn, givenBack), std::string::npos); }
    const termios modes = reader.Modes();
    EXPECT_EQ(modes.c_lflag, reader.original().c_lflag);
    EXPECT_NE(modes.c_lflag & ICANON, 0u);
    EXPECT_NE(modes.c_lflag & ECHO, 0u);
    EXPECT_EQ(modes.c_iflag, reader.original().c_iflag);
  }
  test::TempDir dir_;
};

// --- Signals that end the run in order -------------------------------------------------

using EndingSignal = ReaderSignal;

TEST_P(EndingSignal, EndsTheRunInOrder) {
  const int sig = GetParam();
  ReaderOnPty reader(dir_.path());
  StartInTheMenu(reader);
  const std::size_t before = reader.Output().size();
  ASSERT_EQ(::kill(reader.pid(), sig), 0);
  const int status = reader.WaitEnd();
  ASSERT_NE(status, -1) << "the reader did not end";
  // An exit of its own with 128 + the signal, not a death by it.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) << "status " << status;
  EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
  EXPECT_TRUE(test::ContentFilesOf(reader.pid()).empty());
  ExpectTheTerminalGivenBack(reader, before);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU,
                                           SIGPOLL, SIGPWR, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

TEST_F(ReaderSignal, ARealTimeSignalEndsTheRunInOrder) {
  ReaderOnPty reader(dir_.path());
  StartInTheMenu(reader);
  ASSERT_EQ(::kill(reader.pid(), SIGRTMIN + 3), 0);
  const int status = reader.WaitEnd();
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGRTMIN + 3) << "status " << status;
  EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
  EXPECT_TRUE(test::ContentFilesOf(reader.pid()).empty());
}

// --- Crashes -------------------------------------------------------------------------------

using CrashSignal = ReaderSignal;

// A crash cannot end in order, but the terminal and the content file are still seen to,
// and the process then dies of the signal.
TEST_P(CrashSignal, GivesTheTerminalBackAndRemovesTheContentFile) {
  const int sig = GetParam();
  ReaderOnPty reader(dir_.path());
  StartInTheMenu(reader);
  const std::size_t before = reader.Output().size();
  ASSERT_EQ(::kill(reader.pid(), sig), 0);
  const int status = reader.WaitEnd();
  ASSERT_NE(status, -1) << "the reader did not end";
#if defined(KLV5_ADDRESS_SANITIZER)
  // The address sanitizer takes the fault signals over and ends with its report.
  const bool sanitizerTakesIt = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE;
#else
  const bool sanitizerTakesIt = false;
#endif
  if (sanitizerTakesIt) {
    EXPECT_TRUE(WIFSIGNALED(status) ||
                (WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 128 + sig))
        << "status " << status;
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
  }
  EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
  EXPECT_TRUE(test::ContentFilesOf(reader.pid()).empty());
  ExpectTheTerminalGivenBack(reader, before);
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashSignal, ::testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// --- A file-size limit -------------------------------------------------------------------

// The limit's signal is left at its default when the reader starts: the reader ignores it
// itself, so the write fails and is reported as a full disk is.
TEST_F(ReaderSignal, AFileSizeLimitIsReportedAsAFailedWrite) {
  ReaderOnPty reader(dir_.path(), 64 * 1024);
  ASSERT_TRUE(reader.started());
  const int status = reader.WaitEnd();
  ASSERT_NE(status, -1) << reader.Output();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  EXPECT_NE(reader.Output().find("Can't write."), std::string::npos) << reader.Output();
  EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
  EXPECT_TRUE(test::ContentFilesOf(reader.pid()).empty());
  ExpectTheTerminalGivenBack(reader, 0);
}

// The disk fills as klv5.cfg is written: the file-size limit comes once the content file is
// complete, while the set-up waits for keys. The kit reports the full disk, the run ends,
// and the content file goes with it; no klv5.cfg, whole or in part, is left.
TEST_F(ReaderSignal, ADiskFullAtTheSettingsEndsTheRunAndRemovesTheContentFile) {
  fs::remove(dir_ / "klv5.cfg");
  ReaderOnPty reader(dir_.path());
  ASSERT_TRUE(reader.started());
  ASSERT_TRUE(reader.WaitForOutput("Gravis UltraSound")) << reader.Output();
  ASSERT_EQ(test::ContentFilesOf(reader.pid()).size(), 1u);
  const rlimit full{0, 0};
  ASSERT_EQ(::prlimit(reader.pid(), RLIMIT_FSIZE, &full, nullptr), 0);
  const std::size_t before = reader.Output().size();
  reader.Type("\x1b");  // Esc: the detected card is kept, and saved
  const int status = reader.WaitEnd();
  ASSERT_NE(status, -1) << reader.Output();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  EXPECT_NE(reader.OutputFrom(before).find("MIDAS Error: Disk full"), std::string::npos) << reader.OutputFrom(before);
  EXPECT_TRUE(test::ContentFilesOf(reader.pid()).empty());
  for (const auto& e : fs::directory_iterator(dir_.path())) {
    EXPECT_NE(e.path().filename().string().rfind("klv5.cfg", 0), 0u) << e.path();
  }
  ExpectTheTerminalGivenBack(reader, before);
}

TEST_F(ReaderSignal, TheFileSizeSignalFromOutsideChangesNothing) {
  ReaderOnPty reader(dir_.path());
  StartInTheMenu(reader);
  ASSERT_EQ(::kill(reader.pid(), SIGXFSZ), 0);
  // Taken: ignored signals are dropped as they are sent, others are pending until then.
  ASSERT_TRUE(WaitFor([&] { return !test::SignalPending(reader.pid(), SIGXFSZ); }));
  ASSERT_TRUE(reader.Running());
  // The menu still answers: Down moves the bar.
  const std::size_t before = reader.Output().size();
  reader.Type("\x1b[B");
  ASSERT_TRUE(WaitFor([&] { return reader.OutputFrom(before).find("Full-screen article") != std::string::npos; }));
  ASSERT_EQ(::kill(reader.pid(), SIGTERM), 0);
  const int status = reader.WaitEnd();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << "status " << status;
  EXPECT_FALSE(fs::exists(dir_ / "klv5.tmp"));
  EXPECT_TRUE(test::ContentFilesOf(reader.pid()).empty());
}

}  // namespace
}  // namespace klv5
