// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/audio_outputs/wav/wav_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/audio_outputs/wav/wav_header.h"

namespace klv5 {
namespace {

constexpr std::size_t kHeaderBytes = 44;
// A file that waits is handed the sound in pieces of this size at least.
constexpr std::size_t kPieceBytes = 16 * 1024;
// At the close, how long a file that does not wait is given to take the rest.
constexpr auto kLastTake = std::chrono::seconds(2);

}  // namespace

bool WavFile::Open(const std::string& path, const AudioFormat& format, std::string* why) {
  return OpenFile(path, format, true, why) == Opened::Yes;
}

WavFile::Opened WavFile::OpenWithoutWaiting(const std::string& path, const AudioFormat& format, std::string* why) {
  return OpenFile(path, format, false, why);
}

WavFile::Opened WavFile::OpenFile(const std::string& path, const AudioFormat& format, bool wait, std::string* why) {
  Close();
  format_ = format;
  wait_ = wait;
  taken_ = 0;
  unsent_.clear();
  failed_ = false;
  error_.clear();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (wait ? 0 : O_NONBLOCK), 0666);
  if (fd_ < 0) {
    // A FIFO that no program has open for reading.
    if (!wait && errno == ENXIO) return Opened::NotYet;
    *why = std::strerror(errno);
    return Opened::No;
  }
  WriteWavHeader(unsent_, format_, 0);
  return Opened::Yes;
}

bool WavFile::Write(const std::uint8_t* data, std::size_t bytes) {
  if (fd_ < 0 || failed_) return false;
  unsent_.insert(unsent_.end(), data, data + bytes);
  if (!wait_ || unsent_.size() >= kPieceBytes) Send();
  return !failed_;
}

void WavFile::Send() {
  std::size_t sent = 0;
  while (sent < unsent_.size()) {
    const ssize_t n = ::write(fd_, unsent_.data() + sent, unsent_.size() - sent);
    if (n > 0) {
      sent += std::size_t(n);
      continue;
    }
    if (n < 0 && !wait_ && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // the pipe is full
    if (n == 0) errno = EIO;
    taken_ += sent;
    Fail();
    return;
  }
  taken_ += sent;
  unsent_.erase(unsent_.begin(), unsent_.begin() + std::ptrdiff_t(sent));
}

bool WavFile::Close() {
  if (fd_ < 0) return !failed_;
  if (!failed_) Send();
  for (const auto until = std::chrono::steady_clock::now() + kLastTake;
       !failed_ && !unsent_.empty() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Send();
  }
  if (!failed_ && !unsent_.empty()) {
    failed_ = true;
    error_ = "its reader did not take the last of the sound";
  }
  // The sizes of what the file holds. A pipe keeps the header as it was sent.
  std::vector<std::uint8_t> header;
  WriteWavHeader(header, format_, std::uint32_t(taken_ > kHeaderBytes ? taken_ - kHeaderBytes : 0));
  if (::lseek(fd_, 0, SEEK_SET) == 0) {
    if (::write(fd_, header.data(), header.size()) != ssize_t(header.size()) && !failed_) Fail();
  } else if (errno != ESPIPE && !failed_) {
    Fail();
  }
  if (::close(fd_) != 0 && !failed_) Fail();
  fd_ = -1;
  unsent_.clear();
  return !failed_;
}

void WavFile::Fail() {
  failed_ = true;
  error_ = std::strerror(errno);
  unsent_.clear();
}

}  // namespace klv5
