// SPDX-License-Identifier: GPL-2.0-or-later
// The WAV file of --audio-out: its header's sizes; a disk that cannot take the sound, which
// must be seen whether the failure comes during the writes or with what is still kept at the
// close; and a FIFO that is opened without waiting, which never holds its writer up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_outputs/wav/wav_file.h"
#include "tests/support/process.h"
#include "tests/support/waiting.h"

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

std::vector<std::uint8_t> Sound(std::size_t bytes) {
  std::vector<std::uint8_t> sound(bytes);
  for (std::size_t i = 0; i < bytes; ++i) sound[i] = std::uint8_t(i * 7 + i / 251);
  return sound;
}

// No program reads the FIFO yet: the file is not made and the FIFO stays as it is. Once one
// does, the sound reaches it in order after the header; the header cannot be set again on a
// pipe, and that is no failure.
TEST(WavFile, AFifoIsOpenedOnceItsReaderComesAndTakesTheSoundInOrder) {
  test::TempDir dir("wav-fifo");
  const std::string path = (dir.path() / "sound.fifo").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  WavFile file;
  std::string why;
  EXPECT_EQ(file.OpenWithoutWaiting(path, AudioFormat{}, &why), WavFile::Opened::NotYet);
  EXPECT_FALSE(file.IsOpen());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(file.OpenWithoutWaiting(path, AudioFormat{}, &why), WavFile::Opened::Yes) << why;
  ::fcntl(reader, F_SETFL, 0);
  std::string got;
  std::thread drain([&] {
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(reader, buffer, sizeof buffer)) > 0) got.append(buffer, std::size_t(n));
  });
  const std::vector<std::uint8_t> sound = Sound(1 << 20);
  for (std::size_t at = 0; at < sound.size(); at += 4096) ASSERT_TRUE(file.Write(sound.data() + at, 4096));
  EXPECT_TRUE(file.Close()) << file.Error();
  drain.join();
  ::close(reader);
  ASSERT_EQ(got.size(), 44u + sound.size());
  EXPECT_EQ(got.substr(0, 4), "RIFF");
  EXPECT_EQ(got.substr(44), std::string(sound.begin(), sound.end()));
}

// A reader that takes nothing: writes come back at once with the rest kept, and the close
// gives up after its two seconds, saying why.
TEST(WavFile, AFifoWhoseReaderTakesNothingNeverHoldsTheWriterUp) {
  test::TempDir dir("wav-fifo");
  const std::string path = (dir.path() / "sound.fifo").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  WavFile file;
  std::string why;
  ASSERT_EQ(file.OpenWithoutWaiting(path, AudioFormat{}, &why), WavFile::Opened::Yes) << why;
  const std::vector<std::uint8_t> sound = Sound(1 << 20);
  // A write that waited for the reader would wait for ever: past the shared ceiling, a
  // watchdog reads the FIFO empty for it, and says so.
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool written = false, rescued = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(doneMutex);
    if (doneSignal.wait_for(lock, test::kPatience, [&] { return written; })) return;
    rescued = true;
    lock.unlock();
    ::fcntl(reader, F_SETFL, 0);
    std::vector<char> buffer(1 << 16);
    while (::read(reader, buffer.data(), buffer.size()) > 0) {}
  });
  bool writes = true;
  for (std::size_t at = 0; at < sound.size(); at += 4096) writes = file.Write(sound.data() + at, 4096) && writes;
  {
    std::lock_guard<std::mutex> lock(doneMutex);
    written = true;
  }
  doneSignal.notify_all();
  EXPECT_TRUE(writes);
  EXPECT_FALSE(rescued) << "a write waited for the reader";
  EXPECT_GT(file.Unsent(), sound.size() / 2);  // a pipe holds 64 KiB
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(file.Close());
  EXPECT_LT(std::chrono::steady_clock::now() - start, test::kPatience);  // it gave up, not waited for ever
  EXPECT_EQ(file.Error(), "its reader did not take the last of the sound");
  watchdog.join();
  ::close(reader);
}

}  // namespace
}  // namespace klv5
