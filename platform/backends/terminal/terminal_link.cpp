// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/terminal/terminal_link.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace klv5 {
namespace {

// Longest wait for room in one poll of Drain: bounds how late a terminal that went away
// without saying so is given up on.
constexpr int kDrainPollMs = 100;

}  // namespace

TerminalLink::~TerminalLink() { Close(); }

void TerminalLink::Open(int fd) {
  Close();
  gone_ = false;
  written_ = 0;
  fd_ = fd;
  own_ = false;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) return;  // already so
  char name[PATH_MAX];
  if (::ttyname_r(fd, name, sizeof name) != 0) return;
  const int own = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (own < 0) return;
  fd_ = own;
  own_ = true;
}

void TerminalLink::Close() {
  if (own_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  own_ = false;
  pending_.clear();
  at_ = 0;
}

void TerminalLink::Send(std::string_view bytes) {
  if (gone_ || fd_ < 0 || bytes.empty()) return;
  if (at_ == pending_.size()) {
    pending_.clear();
    at_ = 0;
  }
  pending_.append(bytes);
  Flush();
}

bool TerminalLink::WriteSome(bool wait) {
  const ssize_t n = ::write(fd_, pending_.data() + at_, pending_.size() - at_);
  if (n > 0) {
    at_ += std::size_t(n);
    written_ += std::uint64_t(n);
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    if (wait) {
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, kDrainPollMs);
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) gone_ = true;
    }
    return false;
  }
  gone_ = true;  // the terminal went away: nothing more to show
  return false;
}

bool TerminalLink::Flush() {
  while (busy() && !gone_) {
    if (!WriteSome(false)) break;
  }
  if (gone_) {
    pending_.clear();
    at_ = 0;
  }
  if (!busy()) {
    pending_.clear();
    at_ = 0;
  }
  return !busy();
}

void TerminalLink::Drain() {
  while (busy() && !gone_) WriteSome(true);
  Flush();
}

}  // namespace klv5
