// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/audio/wav_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/audio/wav_header.h"

namespace klv5 {

// Streams sound to disk behind a header first written with a count of zero. Write counts the bytes
// of each write that stdio takes in full, and Close seeks back to the start to put that count in
// the header. The first failure stops later writes and is kept for Close to return, until the next
// Open clears it.
bool WavFile::Open(const std::string& path, const AudioFormat& format, std::string* why) {
  Close();
  format_ = format;
  bytes_ = 0;
  failed_ = false;
  error_.clear();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    *why = std::strerror(errno);
    return false;
  }
  std::vector<std::uint8_t> header;
  WriteWavHeader(header, format_, 0);
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
    *why = std::strerror(errno);
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  return true;
}

bool WavFile::Write(const std::uint8_t* data, std::size_t bytes) {
  if (!file_ || failed_) return false;
  if (std::fwrite(data, 1, bytes, file_) != bytes) Fail();
  else bytes_ += bytes;
  return !failed_;
}

bool WavFile::Close() {
  // Already closed or never opened: a second call, such as the destructor's, repeats the earlier
  // result.
  if (!file_) return !failed_;
  std::vector<std::uint8_t> header;
  WriteWavHeader(header, format_, std::uint32_t(bytes_));
  // The sound still buffered goes first, so that a failure to write it is seen.
  if (!failed_ && std::fflush(file_) != 0) Fail();
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
    if (!failed_) Fail();
  }
  if (std::fclose(file_) != 0 && !failed_) Fail();
  file_ = nullptr;
  return !failed_;
}

void WavFile::Fail() {
  failed_ = true;
  error_ = std::strerror(errno);
}

}  // namespace klv5
