// SPDX-License-Identifier: GPL-2.0-or-later
// The reader on a pseudo-terminal of the test's own, standing in for a terminal at the end of
// a link: what the reader writes is read from the master side as fast as the link takes it
// (or at once), kept with the moment each byte came, and answered as a terminal answers its
// queries, or not at all.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace klv5::test {

using Clock = std::chrono::steady_clock;

// A span of the clock in seconds, to the millisecond.
inline double Seconds(Clock::duration d) {
  return double(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) / 1000.0;
}

struct FakeTerminalSetup {
  int columns = 100;
  int rows = 30;
  int pixelWidth = 0;  // the window's size in pixels as TIOCGWINSZ says it (0: not said)
  int pixelHeight = 0;
  // Bytes a second the link carries; 0: as fast as the reader writes.
  long bytesPerSecond = 0;
  // NAME=VALUE set for the reader (TERM is xterm-256color unless set here).
  std::vector<std::string> environment;
  // Called with all the output so far and the length already looked at; returns what the
  // terminal answers (empty: nothing) and, in *delay, how long after it does.
  std::function<std::string(const std::string& output, std::size_t& seen, std::chrono::milliseconds* delay)> answer;
};

class FakeTerminal {
 public:
  FakeTerminal(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& dir,
               FakeTerminalSetup setup);
  ~FakeTerminal();  // kills the reader if it still runs
  FakeTerminal(const FakeTerminal&) = delete;
  FakeTerminal& operator=(const FakeTerminal&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  Clock::time_point startTime() const { return start_; }
  std::string Output();
  // When the output first held `text` (searching from byte `from` on), waiting for it up to
  // `limit`; nothing if it did not come.
  std::optional<Clock::time_point> WaitForOutput(const std::string& text, std::chrono::milliseconds limit,
                                                 std::size_t from = 0);
  std::size_t OutputSize();
  // Gives the terminal a new size (the reader gets SIGWINCH).
  void Resize(int columns, int rows, int pixelWidth, int pixelHeight);
  // Types `bytes` as keys.
  void Type(const std::string& bytes);
  // Waits for the reader's end: its exit code (128 + a signal that ended it), or nothing.
  // Once it has ended, Output() holds everything it wrote.
  std::optional<int> WaitEnd(std::chrono::milliseconds limit);
  // The terminal's modes as the reader left them.
  bool LineMode() const;

 private:
  void Read();
  // After the end: waits (up to `until`) until all the reader wrote has been taken in.
  void TakeTheRest(Clock::time_point until);

  FakeTerminalSetup setup_;
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  Clock::time_point start_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<unsigned long> turns_{0};  // rounds of the reading thread
  std::mutex mutex_;
  std::string output_;
  std::vector<std::pair<std::size_t, Clock::time_point>> arrivals_;  // output size, when it was reached
};

}  // namespace klv5::test
