// SPDX-License-Identifier: GPL-2.0-or-later
// The bytes on their way to the terminal. A terminal at the end of a slow link takes them
// slower than the PC makes frames: what it has not taken yet waits here, and whoever draws
// asks whether the link is free before it makes the next frame, so that frames are dropped
// rather than queued and the program never waits for the link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace klv5 {

class TerminalLink {
 public:
  TerminalLink() = default;
  ~TerminalLink();
  TerminalLink(const TerminalLink&) = delete;
  TerminalLink& operator=(const TerminalLink&) = delete;

  // Writes to the terminal on `fd` from now on. Writes go through a descriptor of their own
  // that never blocks (the terminal opened again by its name), so that the shell's own,
  // which it shares, keeps its flags; where the terminal cannot be opened again, `fd`'s
  // writes block as before.
  void Open(int fd);
  // Back to nothing: the descriptor of its own is closed, what is waiting dropped.
  void Close();

  // Queues `bytes` and writes what the terminal takes now.
  void Send(std::string_view bytes);
  // Writes what the terminal takes now of what is waiting; true when nothing waits.
  bool Flush();
  // Writes everything that waits, waiting for the terminal as long as it takes (the
  // terminal going away ends it).
  void Drain();

  // True when bytes wait for the terminal.
  bool busy() const { return at_ < pending_.size(); }
  // The descriptor to poll for room (POLLOUT) while busy; -1 when closed.
  int pollFd() const { return fd_; }
  // The terminal went away: nothing more is written.
  bool gone() const { return gone_; }
  // Bytes the terminal took since Open.
  std::uint64_t written() const { return written_; }
  std::size_t waiting() const { return pending_.size() - at_; }

 private:
  // One write of what waits; false when the terminal took nothing now.
  bool WriteSome(bool wait);

  int fd_ = -1;       // the descriptor written to
  bool own_ = false;  // fd_ was opened here (and is closed here)
  bool gone_ = false;
  std::string pending_;
  std::size_t at_ = 0;  // what of pending_ was written already
  std::uint64_t written_ = 0;
};

}  // namespace klv5
