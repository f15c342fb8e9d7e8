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
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  const AudioFormat& format() const { return format_; }

 private:
  std::FILE* file_ = nullptr;
  AudioFormat format_;
  std::uint64_t bytes_ = 0;
  bool failed_ = false;
};

}  // namespace klv5
