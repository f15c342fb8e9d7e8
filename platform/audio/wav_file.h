// SPDX-License-Identifier: GPL-2.0-or-later
// A WAV file written as the sound comes: the header first, its sizes set when it closes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/pc/audio_output.h"

namespace klv5 {

class WavFile {
 public:
  ~WavFile() { Close(); }
  // False (with the reason) when the file cannot be made.
  bool Open(const std::string& path, const AudioFormat& format, std::string* why);
  // False once a write has failed; later writes do nothing.
  bool Write(const std::uint8_t* data, std::size_t bytes);
  // Sets the header's sizes and closes the file. False when some of the sound did not reach
  // it: a write failed, or what was still buffered could not be written.
  bool Close();
  bool IsOpen() const { return file_ != nullptr; }
  const AudioFormat& format() const { return format_; }
  // Why the first write that failed did.
  const std::string& Error() const { return error_; }

 private:
  // Keeps errno's reason: the first failure is the one said.
  void Fail();

  std::FILE* file_ = nullptr;
  AudioFormat format_;
  std::uint64_t bytes_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace klv5
