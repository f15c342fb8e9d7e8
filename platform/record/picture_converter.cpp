// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/record/picture_converter.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace klv5 {

// Scales each frame on a worker thread and, unless the format is 0RGB32, converts it with swscale.
// Start copies the frame, flips the slot and sets working_; Run makes the picture with the mutex
// released, then clears working_, which Wait and the next Start block on. Until then input_ and
// slot_ stay unchanged, so the worker can use them unlocked.
PictureConverter::PictureConverter(int width, int height, AVPixelFormat format)
    : height_(height), scaler_(width, height) {
  const auto alloc = [&](AVPixelFormat f) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) return frame;
    frame->format = f;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame, 0) < 0) av_frame_free(&frame);
    return frame;
  };
  for (AVFrame*& p : pictures_) {
    p = alloc(format);
    if (!p) setupError_ = "no memory for a frame";
  }
  if (format != AV_PIX_FMT_0RGB32) {
    scaled_ = alloc(AV_PIX_FMT_0RGB32);
    if (!scaled_) setupError_ = "no memory for a frame";
    sws_ = sws_getContext(width, height, AV_PIX_FMT_0RGB32, width, height, format, SWS_BILINEAR | SWS_ACCURATE_RND,
                          nullptr, nullptr, nullptr);
    if (!sws_) setupError_ = "cannot convert to the encoder's pixel format";
  }
  // After a failed setup no thread runs to clear working_, so a Wait after Start would never
  // return; check Ready first.
  if (setupError_.empty()) thread_ = std::thread([this] { Run(); });
}

PictureConverter::~PictureConverter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined before the frees, since Make may still be writing to these pictures.
  if (thread_.joinable()) thread_.join();
  for (AVFrame*& p : pictures_) av_frame_free(&p);
  av_frame_free(&scaled_);
  sws_freeContext(sws_);
}

bool PictureConverter::Ready(std::string* error) const {
  if (setupError_.empty()) return true;
  *error = setupError_;
  return false;
}

bool PictureConverter::Make(AVFrame* out) {
  // The encoder may still hold the buffer it was given last time: then this gets a new one.
  if (av_frame_make_writable(out) < 0) return false;
  // Null here means 0RGB32 only: a failed sws_getContext keeps the thread from starting.
  if (!sws_) {
    scaler_.Scale(input_, out->data[0], out->linesize[0]);
    return true;
  }
  if (av_frame_make_writable(scaled_) < 0) return false;
  scaler_.Scale(input_, scaled_->data[0], scaled_->linesize[0]);
  sws_scale(sws_, scaled_->data, scaled_->linesize, 0, height_, out->data, out->linesize);
  return true;
}

void PictureConverter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || working_; });
    // Tested before any work, so a picture started but not yet begun is dropped.
    if (stopping_) return;
    AVFrame* out = pictures_[slot_];
    lock.unlock();
    const bool made = Make(out);
    lock.lock();
    ok_ = made;
    working_ = false;
    done_.notify_all();
  }
}

void PictureConverter::Start(const FrameImage& frame) {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return !working_; });
  input_ = frame;
  // From the initial 1, the slots run 0, 1, 0 and so on.
  slot_ = 1 - slot_;
  pending_ = true;
  working_ = true;
  wake_.notify_all();
}

AVFrame* PictureConverter::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!pending_) return nullptr;
  done_.wait(lock, [&] { return !working_; });
  // A second Wait without a Start between returns null.
  pending_ = false;
  return ok_ ? pictures_[slot_] : nullptr;
}

}  // namespace klv5
