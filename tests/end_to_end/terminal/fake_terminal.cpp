// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/end_to_end/terminal/fake_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "tests/support/pty_child.h"

namespace klv5::test {

// Runs a program on a pseudo-terminal and records what it writes. The constructor forks the
// program onto the slave side and starts one thread, which drains the master side at the pace of
// the link and sends the answers to queries. The output and its arrival times are shared with the
// test's thread under a mutex, and the waiting calls poll them every few milliseconds. Waiting for
// the end reaps the program and then lets the thread catch up, so output read afterwards is
// complete.
FakeTerminal::FakeTerminal(const std::string& program, const std::vector<std::string>& args,
                           const std::filesystem::path& dir, FakeTerminalSetup setup)
    : setup_(std::move(setup)) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(setup_.columns);
  ws.ws_row = static_cast<unsigned short>(setup_.rows);
  ws.ws_xpixel = static_cast<unsigned short>(setup_.pixelWidth);
  ws.ws_ypixel = static_cast<unsigned short>(setup_.pixelHeight);
  // On failure pid_ stays -1 and no thread starts, so started() is false and the destructor finds
  // nothing to kill, join or close.
  if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  start_ = Clock::now();
  pid_ = ::fork();
  if (pid_ == 0) {
    BecomePtyChild(master_, slave_, dir);
    ::unsetenv("TMUX");
    ::unsetenv("STY");
    // putenv keeps the pointer instead of copying, so the strings must live until execv; setup_
    // does in the child.
    for (const std::string& e : setup_.environment) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> v;
    for (std::string& a : argv) v.push_back(a.data());
    v.push_back(nullptr);
    ::execv(program.c_str(), v.data());
    ::_exit(127);
  }
  reader_ = std::thread([this] { Read(); });
}

FakeTerminal::~FakeTerminal() {
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  stop_ = true;
  // Join before closing: the thread still polls and reads master_ until it sees stop_.
  if (reader_.joinable()) reader_.join();
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

void FakeTerminal::Read() {
  // A link of so many bytes a second: each read takes at most what the link has carried
  // since the last one.
  const std::size_t chunk =
      setup_.bytesPerSecond > 0 ? std::size_t(std::max<long>(1, setup_.bytesPerSecond / 100)) : 65536;
  auto due = Clock::now();
  std::size_t seen = 0;
  std::optional<Clock::time_point> answerAt;
  std::string answer;
  std::vector<char> buffer(chunk);
  while (!stop_) {
    ++turns_;
    if (answerAt && Clock::now() >= *answerAt) {
      [[maybe_unused]] const ssize_t w = ::write(master_, answer.data(), answer.size());
      answerAt.reset();
    }
    if (setup_.bytesPerSecond > 0) {
      const auto now = Clock::now();
      if (now < due) {
        // Wakes early if an answer falls due before the link is free, so a slow link does not hold
        // the answer back.
        std::this_thread::sleep_until(std::min(due, answerAt.value_or(due)));
        continue;
      }
    }
    pollfd p{master_, POLLIN, 0};
    // The 5 ms limit keeps the loop turning while the program is silent, so stop_ and a pending
    // answer are still noticed.
    if (::poll(&p, 1, 5) <= 0) continue;
    const ssize_t n = ::read(master_, buffer.data(), buffer.size());
    if (n <= 0) {
      if (n < 0 && errno == EIO) {  // no process holds the terminal at the moment
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      break;
    }
    const auto now = Clock::now();
    if (setup_.bytesPerSecond > 0) {
      // Each read books the link for the time its bytes take: at 100000 bytes a second, 1000 bytes
      // take 10 ms. An idle link saves up at most 10 ms of credit, so a pause is not followed by a
      // long burst at full speed.
      due = std::max(due, now - std::chrono::milliseconds(10)) +
            std::chrono::microseconds(std::int64_t(n) * 1000000 / setup_.bytesPerSecond);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    output_.append(buffer.data(), std::size_t(n));
    arrivals_.emplace_back(output_.size(), now);
    // One answer is pending at a time. Output that comes meanwhile is kept, and the callback gets
    // the whole of it at the first read after the answer has gone out.
    if (setup_.answer && !answerAt) {
      std::chrono::milliseconds delay{0};
      // Called with mutex_ held, so the callback must not call Output() or the other methods that
      // lock it.
      std::string a = setup_.answer(output_, seen, &delay);
      if (!a.empty()) {
        answer = std::move(a);
        answerAt = now + delay;
      }
    }
  }
}

std::string FakeTerminal::Output() {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

std::size_t FakeTerminal::OutputSize() {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_.size();
}

std::optional<Clock::time_point> FakeTerminal::WaitForOutput(const std::string& text, std::chrono::milliseconds limit,
                                                             std::size_t from) {
  const auto until = Clock::now() + limit;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const std::size_t at = output_.find(text, from);
      if (at != std::string::npos) {
        const std::size_t end = at + text.size();
        // The first entry that reaches the end of the text gives its time. With reads of 10 and 5
        // bytes the entries are 10 and 15, and a text ending at byte 12 came with the second.
        for (const auto& [size, when] : arrivals_) {
          if (size >= end) return when;
        }
      }
    }
    if (Clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void FakeTerminal::Resize(int columns, int rows, int pixelWidth, int pixelHeight) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_xpixel = static_cast<unsigned short>(pixelWidth);
  ws.ws_ypixel = static_cast<unsigned short>(pixelHeight);
  ::ioctl(master_, TIOCSWINSZ, &ws);
}

void FakeTerminal::Type(const std::string& bytes) {
  [[maybe_unused]] const ssize_t n = ::write(master_, bytes.data(), bytes.size());
}

std::optional<int> FakeTerminal::WaitEnd(std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  for (;;) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The process is reaped, so the destructor must not signal this pid, which the system may
      // reuse.
      ended_ = true;
      TakeTheRest(until);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void FakeTerminal::TakeTheRest(Clock::time_point until) {
  // Nothing is written any more: once the terminal holds no byte unread and the reading
  // thread has come round twice (so a read it was in has been added), the output is whole.
  // A slow link's pace still holds, so this may take a while.
  for (;;) {
    int unread = 0;
    if (::ioctl(master_, FIONREAD, &unread) != 0) return;
    if (unread == 0) {
      const unsigned long turn = turns_;
      while (turns_ < turn + 2 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Asks again because bytes may have come in since the first count; if so, the loop goes
      // round once more.
      if (::ioctl(master_, FIONREAD, &unread) != 0 || unread == 0) return;
    }
    if (Clock::now() > until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Asks through the slave descriptor this object keeps open, so the modes can still be read after
// the program has ended.
bool FakeTerminal::LineMode() const {
  termios t{};
  ::tcgetattr(slave_, &t);
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

}  // namespace klv5::test
