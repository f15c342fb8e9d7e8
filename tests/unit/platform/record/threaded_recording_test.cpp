// SPDX-License-Identifier: GPL-2.0-or-later
// The real-time recording's queue: the program never waits for an encoder that is behind;
// the frames it could not queue go in as repeats at their own times, and are counted.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/record/threaded_recording.h"
#include "tests/support/waiting.h"

namespace klv5 {
namespace {

// A recording whose encoder stands still until it is let go, and keeps what it was given.
class StuckRecording final : public Recording {
 public:
  struct Seen {
    std::mutex mutex;
    std::condition_variable go, entered;
    bool released = false;
    bool stuck = false;                 // the encoder holds a frame and waits to be let go
    std::vector<std::uint32_t> frames;  // the first pixel of each frame taken
    std::size_t audioFrames = 0;
    Nanos finishedAt = -1;
  };
  explicit StuckRecording(Seen& seen) : seen_(seen) {}

  Nanos FrameTime(std::uint64_t n) const override { return Nanos(n) * kFrameNs; }
  Nanos NextFrameAt() const override { return FrameTime(taken_); }
  void AddFrame(const FrameImage& frame) override {
    std::unique_lock<std::mutex> lock(seen_.mutex);
    seen_.stuck = true;
    seen_.entered.notify_all();
    seen_.go.wait(lock, [&] { return seen_.released; });
    seen_.frames.push_back(frame.pixels.at(0));
    ++taken_;
  }
  void AddAudio(Nanos, const AudioFormat&, const std::uint8_t*, std::size_t frames) override {
    std::lock_guard<std::mutex> lock(seen_.mutex);
    seen_.audioFrames += frames;
  }
  bool Finish(Nanos end) override {
    std::lock_guard<std::mutex> lock(seen_.mutex);
    seen_.finishedAt = end;
    return true;
  }
  bool Failed() const override { return false; }
  const std::string& Error() const override { return none_; }
  const std::string& Path() const override { return path_; }
  RecordingCounts Counts() const override { return {}; }

 private:
  Seen& seen_;
  std::uint64_t taken_ = 0;
  std::string none_;
  std::string path_ = "stuck.mkv";
};

FrameImage Frame(std::uint32_t colour) {
  FrameImage f;
  f.width = 4;
  f.height = 2;
  f.pixels.assign(8, colour);
  return f;
}

TEST(ThreadedRecording, AnEncoderThatIsBehindNeverHoldsTheProgramUp) {
  StuckRecording::Seen seen;
  ThreadedRecording recording(std::make_unique<StuckRecording>(seen));
  constexpr int kFrames = 30;
  // The first frame goes into the encoder, which then stands still; the queue behind it
  // takes the next 8 and every later frame finds it full.
  EXPECT_EQ(recording.NextFrameAt(), 0);
  recording.AddFrame(Frame(1));
  auto release = [&] {
    {
      std::lock_guard<std::mutex> lock(seen.mutex);
      seen.released = true;
    }
    seen.go.notify_all();
  };
  bool stuck;
  {
    std::unique_lock<std::mutex> lock(seen.mutex);
    stuck = seen.entered.wait_for(lock, test::kPatience, [&] { return seen.stuck; });
  }
  if (!stuck) {
    release();
    FAIL() << "the first frame never reached the encoder";
  }
  // A call that waited for the encoder would wait for ever: past the ceiling, a watchdog
  // lets the encoder go, and says so.
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false, rescued = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(doneMutex);
    if (!doneSignal.wait_for(lock, test::kPatience, [&] { return done; })) {
      rescued = true;
      release();
    }
  });
  for (int i = 1; i < kFrames; ++i) {
    EXPECT_EQ(recording.NextFrameAt(), Nanos(i) * kFrameNs);
    recording.AddFrame(Frame(std::uint32_t(i + 1)));
  }
  const std::vector<std::uint8_t> sound(4 * 100, 0);
  recording.AddAudio(0, AudioFormat{}, sound.data(), 100);
  {
    std::lock_guard<std::mutex> lock(doneMutex);
    done = true;
  }
  doneSignal.notify_all();
  watchdog.join();
  // Every call came back while the encoder stood still.
  EXPECT_FALSE(rescued) << "a call waited for the encoder";
  constexpr std::size_t kept = 1 + ThreadedRecording::kQueuedFrames;
  EXPECT_EQ(recording.DroppedFrames(), kFrames - kept);

  release();
  EXPECT_TRUE(recording.Finish(kFrames * kFrameNs));

  // A frame for every time: the queued ones as they were, each dropped one as the frame
  // queued before it.
  ASSERT_EQ(seen.frames.size(), std::size_t(kFrames));
  for (std::size_t i = 0; i < kept; ++i) EXPECT_EQ(seen.frames[i], std::uint32_t(i + 1)) << i;
  for (std::size_t i = kept; i < seen.frames.size(); ++i) EXPECT_EQ(seen.frames[i], std::uint32_t(kept)) << i;
  EXPECT_EQ(seen.audioFrames, 100u);
  EXPECT_EQ(seen.finishedAt, kFrames * kFrameNs);
}

}  // namespace
}  // namespace klv5
