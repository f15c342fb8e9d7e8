// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/record/threaded_recording.h"

namespace klv5 {

// Hands pictures and sound through one queue to a worker thread, which passes them to the wrapped
// recording in the order they were queued. AddFrame, AddAudio and Finish only add items under
// mutex_; Run takes them out and does the encoding. Finish queues the last item and joins the
// thread, after which result_ holds the outcome.
ThreadedRecording::ThreadedRecording(std::unique_ptr<Recording> recording)
    : recording_(std::move(recording)), path_(recording_->Path()) {
  Recording* r = recording_.get();
  // A frame's time depends only on its number, so callers can ask for it while the worker is
  // writing.
  frameTime_ = [r](std::uint64_t n) { return r->FrameTime(n); };
  thread_ = std::thread([this] { Run(); });
}

ThreadedRecording::~ThreadedRecording() { Finish(frameTime_(frames_)); }

void ThreadedRecording::Push(Item item) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finishing_) return;
    if (item.kind == Item::Kind::Frame) ++queuedFrames_;
    queue_.push_back(std::move(item));
  }
  wake_.notify_one();
}

void ThreadedRecording::AddFrame(const FrameImage& frame) {
  ++frames_;
  bool room;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The worker only lowers this count, so the room found here is still there at Push, provided
    // one thread adds the frames.
    room = queuedFrames_ < kQueuedFrames;
  }
  Item item;
  const bool same =
      last_ && last_->width == frame.width && last_->height == frame.height && last_->pixels == frame.pixels;
  if (same || !room || failed_) {
    // last_ stays the picture last queued, so the next frame is compared with what the worker will
    // repeat.
    if (!same && last_) ++dropped_;
    item.kind = Item::Kind::Repeat;
    if (!last_) return;  // nothing to repeat yet: the frame is lost
  } else {
    last_ = std::make_shared<const FrameImage>(frame);
    item.frame = last_;
  }
  Push(std::move(item));
}

void ThreadedRecording::AddAudio(Nanos from, const AudioFormat& format, const std::uint8_t* data, std::size_t frames) {
  Item item;
  item.kind = Item::Kind::Audio;
  item.at = from;
  item.format = format;
  // Copied, because the worker reads the samples after this call returns.
  item.samples.assign(data, data + frames * std::size_t(format.FrameBytes()));
  item.sampleFrames = frames;
  Push(std::move(item));
}

bool ThreadedRecording::Finish(Nanos end) {
  if (thread_.joinable()) {
    Item item;
    item.kind = Item::Kind::Finish;
    item.at = end;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!finishing_) queue_.push_back(std::move(item));
      finishing_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  return result_;
}

std::string ThreadedRecording::Error() const { return recording_->Error(); }

RecordingCounts ThreadedRecording::Counts() const { return recording_->Counts(); }

void ThreadedRecording::Run() {
  std::shared_ptr<const FrameImage> last;
  while (true) {
    Item item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return !queue_.empty(); });
      item = std::move(queue_.front());
      queue_.pop_front();
      // Only pictures are counted; repeats and sound never fill the queue's limit.
      if (item.kind == Item::Kind::Frame) --queuedFrames_;
    }
    switch (item.kind) {
      case Item::Kind::Frame:
        last = item.frame;
        recording_->AddFrame(*last);
        break;
      case Item::Kind::Repeat:
        if (last) recording_->AddFrame(*last);
        break;
      case Item::Kind::Audio: recording_->AddAudio(item.at, item.format, item.samples.data(), item.sampleFrames); break;
      case Item::Kind::Finish:
        result_ = recording_->Finish(item.at);
        failed_ = recording_->Failed();
        return;
    }
    if (recording_->Failed()) failed_ = true;
  }
}

}  // namespace klv5
