// SPDX-License-Identifier: GPL-2.0-or-later
// A recording written on a thread of its own, for runs on the host's clock: the program never
// waits for the encoder. Frames wait in a short queue; a frame that finds it full goes in as
// a repeat of the frame before (its time is kept) and counts as dropped. The sound may come
// from another thread (the sound device's).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/record/recording.h"

namespace klv5 {

class ThreadedRecording {
 public:
  explicit ThreadedRecording(std::unique_ptr<Recording> recording);
  // Finishes the recording at the last frame's end when Finish was not called.
  ~ThreadedRecording();
  ThreadedRecording(const ThreadedRecording&) = delete;
  ThreadedRecording& operator=(const ThreadedRecording&) = delete;

  // The recording's time of the next frame it takes.
  Nanos NextFrameAt() const { return frameTime_(frames_); }
  void AddFrame(const FrameImage& frame);
  void AddAudio(Nanos from, const AudioFormat& format, const std::uint8_t* data, std::size_t frames);
  // Writes what is queued and closes the file (waiting for the thread); true when all of
  // the recording was written.
  bool Finish(Nanos end);

  bool Failed() const { return failed_.load(); }
  std::string Error() const;
  const std::string& Path() const { return path_; }
  RecordingCounts Counts() const;
  std::uint64_t DroppedFrames() const { return dropped_; }

  // Frames at most in the queue, waiting for the encoder.
  static constexpr std::size_t kQueuedFrames = 8;

 private:
  struct Item {
    enum class Kind { Frame, Repeat, Audio, Finish } kind = Kind::Frame;
    std::shared_ptr<const FrameImage> frame;
    Nanos at = 0;
    AudioFormat format;
    std::vector<std::uint8_t> samples;
    std::size_t sampleFrames = 0;
  };
  void Push(Item item);
  void Run();

  std::unique_ptr<Recording> recording_;
  std::function<Nanos(std::uint64_t)> frameTime_;
  std::string path_;
  std::uint64_t frames_ = 0;
  std::uint64_t dropped_ = 0;
  std::shared_ptr<const FrameImage> last_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> queue_;
  std::size_t queuedFrames_ = 0;
  std::atomic<bool> failed_{false};
  bool finishing_ = false;
  bool result_ = false;
  std::thread thread_;
};

}  // namespace klv5
