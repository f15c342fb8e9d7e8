// SPDX-License-Identifier: GPL-2.0-or-later
// A WAV file written as the sound comes: the header first, its sizes set when it closes
// (a pipe keeps the header as it was sent). The file may be a FIFO that another program
// reads; opened without waiting, such a file never holds its writer up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/audio_output.h"

namespace klv5 {

class WavFile {
 public:
  enum class Opened { Yes, NotYet, No };

  WavFile() = default;
  ~WavFile() { Close(); }
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  // Makes the file (one of that name is replaced); a FIFO waits for its reader, and a write
  // waits until the file takes it. False (with the reason) when the file cannot be made.
  bool Open(const std::string& path, const AudioFormat& format, std::string* why);
  // The same, never waiting: NotYet while a FIFO has no reader; a write hands the file what
  // it takes at once and keeps the rest for the next.
  Opened OpenWithoutWaiting(const std::string& path, const AudioFormat& format, std::string* why);
  // False once a write has failed; later writes do nothing.
  bool Write(const std::uint8_t* data, std::size_t bytes);
  // Bytes written that the file has not taken yet.
  std::size_t Unsent() const { return unsent_.size(); }
  // Sets the header's sizes and closes the file. False when some of the sound did not reach
  // it: a write failed, what was still kept could not be written, or (without waiting) the
  // reader did not take it within two seconds.
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }
  const AudioFormat& format() const { return format_; }
  // Why the first write that failed did.
  const std::string& Error() const { return error_; }

 private:
  Opened OpenFile(const std::string& path, const AudioFormat& format, bool wait, std::string* why);
  // Hands the file what is kept: all of it when waiting, else what it takes at once.
  void Send();
  // Keeps errno's reason: the first failure is the one said.
  void Fail();

  int fd_ = -1;
  bool wait_ = true;
  AudioFormat format_;
  std::uint64_t taken_ = 0;  // bytes the file took, the header's among them
  std::vector<std::uint8_t> unsent_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace klv5
