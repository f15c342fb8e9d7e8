// SPDX-License-Identifier: GPL-2.0-or-later
// Scales and encodes the frames of an intra-only codec on several threads at once. Each
// thread has an encoder of its own, opened alike, and the frames go to them in turn, so the
// same frames give the same packets on every run; the packets come back in frame order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/record/sharp_scaler.h"
#include "platform/render/frame_image.h"

namespace klv5 {

class IntraEncoderPool {
 public:
  // `open` makes one encoder (null when it cannot); its frames are `width` x `height`
  // 0x00RRGGBB words.
  IntraEncoderPool(int threads, const std::function<AVCodecContext*()>& open, int width, int height);
  ~IntraEncoderPool();

  // False (with the reason) when an encoder would not open.
  bool Ready(std::string* error) const;

  // Queues the frame for the time `pts` (in the encoder's time base); a null frame repeats
  // the one before, whose packet it gets again.
  void Submit(std::int64_t pts, std::int64_t duration, std::shared_ptr<const FrameImage> frame);

  // Hands the packets that are done, in frame order, to `write` (false from it stops).
  // Waits while more than `pending` frames are queued; Collect(0, ...) waits for all.
  bool Collect(std::size_t pending, const std::function<bool(AVPacket*)>& write, std::string* error);

 private:
  struct Job {
    std::int64_t pts = 0;
    std::int64_t duration = 0;
    std::shared_ptr<const FrameImage> frame;
    AVPacket* packet = nullptr;
    bool done = false;
    std::string error;
  };
  struct Worker {
    AVCodecContext* codec = nullptr;
    AVFrame* picture = nullptr;
    std::unique_ptr<SharpScaler> scaler;
    std::deque<std::shared_ptr<Job>> queue;
    std::thread thread;
  };
  void Run(Worker& worker);
  void Encode(Worker& worker, Job& job);

  std::vector<std::unique_ptr<Worker>> workers_;
  std::deque<std::shared_ptr<Job>> order_;  // every queued frame, oldest first
  std::size_t next_ = 0;                    // the worker of the next new frame
  AVPacket* last_ = nullptr;                // the packet of the last frame handed out
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  bool stopping_ = false;
  std::string openError_;
};

}  // namespace klv5
