// SPDX-License-Identifier: GPL-2.0-or-later
// The WAV file of --audio-out: its header's sizes, and a disk that cannot take the sound,
// which must be seen whether the failure comes during the writes or with what is still
// buffered at the close.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/audio/wav_file.h"
#include "tests/support/process.h"

namespace klv5 {
namespace {

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

TEST(WavFile, TheHeaderCountsTheSoundWritten) {
  test::TempDir dir("wav-file");
  const std::string path = (dir.path() / "out.wav").string();
  WavFile file;
  std::string why;
  ASSERT_TRUE(file.Open(path, AudioFormat{22050, 1, 8}, &why)) << why;
  const std::vector<std::uint8_t> sound(1000, 0x80);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(file.Write(sound.data(), sound.size()));
  EXPECT_TRUE(file.Close());
  const std::string bytes = test::ReadFile(path);
  ASSERT_EQ(bytes.size(), 44u + 3000u);
  EXPECT_EQ(Le32(bytes, 4), 36u + 3000u);  // the RIFF chunk
  EXPECT_EQ(Le32(bytes, 24), 22050u);
  EXPECT_EQ(Le32(bytes, 40), 3000u);  // the data chunk
}

// A device that is always full: a little sound stays in the buffer until the close, a lot
// fails on the way.
TEST(WavFile, AFullDiskIsSeenDuringTheWritesOrAtTheClose) {
  struct Case {
    const char* what;
    std::size_t bytes;
    bool writesSucceed;
  };
  const Case cases[] = {
      {"less than a buffer", 100, true},
      {"many buffers", 1 << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WavFile file;
    std::string why;
    ASSERT_TRUE(file.Open("/dev/full", AudioFormat{}, &why)) << why;
    const std::vector<std::uint8_t> sound(c.bytes, 0);
    EXPECT_EQ(file.Write(sound.data(), sound.size()), c.writesSucceed);
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(file.Error(), std::strerror(ENOSPC));
  }
}

}  // namespace
}  // namespace klv5
