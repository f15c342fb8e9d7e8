// SPDX-License-Identifier: GPL-2.0-or-later
// The bytes on their way to a terminal that takes them slower than they come: the sender
// never waits, the bytes arrive whole and in order, and the descriptor the shell shares
// keeps its flags.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/backends/terminal/terminal_link.h"

namespace klv5 {
namespace {

class PtyPair {
 public:
  PtyPair() {
    termios raw{};
    cfmakeraw(&raw);
    EXPECT_EQ(::openpty(&master, &slave, nullptr, &raw, nullptr), 0);
  }
  ~PtyPair() {
    ::close(master);
    ::close(slave);
  }
  // Everything the master side reads until `size` bytes came (or it ends).
  std::string ReadAll(std::size_t size) const {
    std::string got;
    char buffer[4096];
    while (got.size() < size) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) break;
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, std::size_t(n));
    }
    return got;
  }
  int master = -1, slave = -1;
};

std::string Pattern(std::size_t size) {
  std::string s(size, ' ');
  for (std::size_t i = 0; i < size; ++i) s[i] = char('a' + (i * 7 + i / 251) % 26);
  return s;
}

TEST(TerminalLink, MoreThanTheTerminalTakesWaitsWithoutHoldingUpTheSender) {
  PtyPair pty;
  TerminalLink link;
  link.Open(pty.slave);
  const std::string frame = Pattern(1 << 20);  // far more than a terminal's buffer
  link.Send(frame);
  EXPECT_TRUE(link.busy());
  EXPECT_GT(link.waiting(), 0u);
  EXPECT_LT(link.written(), frame.size());
  EXPECT_NE(link.pollFd(), pty.slave);  // a descriptor of its own
  EXPECT_EQ(::fcntl(pty.slave, F_GETFL) & O_NONBLOCK, 0);
  link.Send("the end");
  std::string got;
  std::thread reader([&] { got = pty.ReadAll(frame.size() + 7); });
  link.Drain();
  reader.join();
  EXPECT_FALSE(link.busy());
  EXPECT_EQ(link.written(), frame.size() + 7);
  EXPECT_TRUE(got == frame + "the end") << got.size() << " bytes came";
}

TEST(TerminalLink, WhatFitsGoesAtOnce) {
  PtyPair pty;
  TerminalLink link;
  link.Open(pty.slave);
  link.Send("a frame");
  EXPECT_FALSE(link.busy());
  EXPECT_EQ(pty.ReadAll(7), "a frame");
  link.Close();
  link.Send("after the end");  // goes nowhere
  EXPECT_EQ(link.written(), 7u);
}

}  // namespace
}  // namespace klv5
