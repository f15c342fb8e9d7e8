// SPDX-License-Identifier: GPL-2.0-or-later
// The pictures of a recording scaled to its size and converted to its encoder's pixel format
// on a thread of their own, one picture ahead of the encoder: while the encoder takes one,
// the next is made ready. Two pictures take turns, so the one the encoder reads is never the
// one being written.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
struct SwsContext;
}

#include "platform/record/sharp_scaler.h"
#include "platform/render/frame_image.h"

namespace klv5 {

class PictureConverter {
 public:
  // Pictures of `width` x `height` in `format` (0RGB32 needs no conversion).
  PictureConverter(int width, int height, AVPixelFormat format);
  ~PictureConverter();
  PictureConverter(const PictureConverter&) = delete;
  PictureConverter& operator=(const PictureConverter&) = delete;

  // False (with the reason) when the pictures or the conversion could not be set up.
  bool Ready(std::string* error) const;

  // Starts making `frame` ready (a copy of it is taken) in the picture that is not the last
  // one made. Waits for the one before to be done first.
  void Start(const FrameImage& frame);
  // Waits for the picture started last and returns it (it stays this converter's; valid
  // until the Start after next). Null when none was started, or it could not be made.
  AVFrame* Wait();

 private:
  void Run();
  bool Make(AVFrame* out);

  int height_;
  SharpScaler scaler_;
  SwsContext* sws_ = nullptr;
  AVFrame* scaled_ = nullptr;  // 0RGB32, before the conversion (when there is one)
  AVFrame* pictures_[2] = {nullptr, nullptr};
  std::string setupError_;

  FrameImage input_;
  int slot_ = 1;          // the picture being made, or made last
  bool pending_ = false;  // a picture was started and not yet waited for
  bool working_ = false;
  bool ok_ = false;  // the last picture was made
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::thread thread_;
};

}  // namespace klv5
