// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/record/intra_encoder_pool.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace klv5 {

// Turns submitted frames into encoded packets on worker threads and gives the packets back in the
// order of submission. Submit puts a job in order_ and, for a new picture, also in one worker's
// queue; Run takes it from there, Encode fills in its packet or error, and Collect takes finished
// jobs off the front of order_. One mutex guards the queues and the done flags, while encoding and
// writing go on without it. Submitting a picture needs a pool for which Ready is true.
IntraEncoderPool::IntraEncoderPool(int threads, const std::function<AVCodecContext*()>& open, int width, int height) {
  last_ = av_packet_alloc();
  for (int i = 0; i < threads; ++i) {
    auto worker = std::make_unique<Worker>();
    worker->codec = open();
    worker->picture = av_frame_alloc();
    if (!worker->codec || !worker->picture) {
      openError_ = "cannot open the encoder";
      avcodec_free_context(&worker->codec);
      av_frame_free(&worker->picture);
      break;
    }
    worker->picture->format = worker->codec->pix_fmt;
    worker->picture->width = width;
    worker->picture->height = height;
    if (av_frame_get_buffer(worker->picture, 0) < 0) {
      openError_ = "no memory for a frame";
      avcodec_free_context(&worker->codec);
      av_frame_free(&worker->picture);
      break;
    }
    worker->scaler = std::make_unique<SharpScaler>(width, height);
    workers_.push_back(std::move(worker));
  }
  // Either every worker opened or none is kept. No thread runs yet, so the contexts can be freed
  // here directly.
  if (!openError_.empty()) {
    for (auto& w : workers_) {
      avcodec_free_context(&w->codec);
      av_frame_free(&w->picture);
    }
    workers_.clear();
    return;
  }
  for (auto& w : workers_) w->thread = std::thread([this, worker = w.get()] { Run(*worker); });
}

IntraEncoderPool::~IntraEncoderPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so that a worker cannot miss it between its test and its sleep. Workers
    // still empty their queues before they return, so the joins below wait for queued frames.
    stopping_ = true;
  }
  work_.notify_all();
  for (auto& w : workers_) {
    if (w->thread.joinable()) w->thread.join();
    avcodec_free_context(&w->codec);
    av_frame_free(&w->picture);
  }
  for (auto& job : order_) av_packet_free(&job->packet);
  av_packet_free(&last_);
}

bool IntraEncoderPool::Ready(std::string* error) const {
  if (openError_.empty() && !workers_.empty()) return true;
  *error = openError_.empty() ? "no encoder threads" : openError_;
  return false;
}

void IntraEncoderPool::Encode(Worker& worker, Job& job) {
  if (av_frame_make_writable(worker.picture) < 0) {
    job.error = "no memory for a frame";
    return;
  }
  worker.scaler->Scale(*job.frame, worker.picture->data[0], worker.picture->linesize[0]);
  worker.picture->pts = job.pts;
  if (avcodec_send_frame(worker.codec, worker.picture) < 0) {
    job.error = "cannot encode a frame";
    return;
  }
  AVPacket* packet = av_packet_alloc();
  // One frame in must give one packet out at once; an encoder that delays its output ends in this
  // error.
  if (avcodec_receive_packet(worker.codec, packet) < 0) {
    av_packet_free(&packet);
    job.error = "the encoder gave no packet for a frame";
    return;
  }
  packet->pts = packet->dts = job.pts;
  packet->duration = job.duration;
  job.packet = packet;
}

void IntraEncoderPool::Run(Worker& worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    work_.wait(lock, [&] { return stopping_ || !worker.queue.empty(); });
    if (worker.queue.empty()) return;
    std::shared_ptr<Job> job = worker.queue.front();
    worker.queue.pop_front();
    lock.unlock();
    Encode(worker, *job);
    job->frame.reset();
    lock.lock();
    // Set after Encode has returned, and under the lock, so that Collect finds the packet or the
    // error complete.
    job->done = true;
    done_.notify_all();
  }
}

void IntraEncoderPool::Submit(std::int64_t pts, std::int64_t duration, std::shared_ptr<const FrameImage> frame) {
  auto job = std::make_shared<Job>();
  job->pts = pts;
  job->duration = duration;
  std::lock_guard<std::mutex> lock(mutex_);
  if (frame) {
    job->frame = std::move(frame);
    workers_[next_]->queue.push_back(job);
    // With three workers new pictures go to 0, 1, 2, 0; repeats take no turn.
    next_ = (next_ + 1) % workers_.size();
  } else {
    job->done = true;  // a repeat: the packet before it, at its own time
  }
  order_.push_back(std::move(job));
  work_.notify_all();
}

bool IntraEncoderPool::Collect(std::size_t pending, const std::function<bool(AVPacket*)>& write, std::string* error) {
  while (true) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (order_.empty()) return true;
      if (!order_.front()->done) {
        // With `pending` 32 and the oldest job unfinished, 33 queued jobs make the call wait, 32
        // let it return.
        if (order_.size() <= pending) return true;
        done_.wait(lock, [&] { return order_.front()->done; });
      }
      job = order_.front();
      order_.pop_front();
    }
    if (!job->error.empty()) {
      *error = job->error;
      return false;
    }
    if (job->packet) {
      av_packet_unref(last_);
      av_packet_ref(last_, job->packet);
      av_packet_free(&job->packet);
    } else if (last_->size == 0) {
      continue;  // a repeat with nothing before it cannot happen; nothing to write
    }
    // The clone gets its own times, so last_ stays fit for the next repeat whatever `write` does
    // to the packet.
    AVPacket* out = av_packet_clone(last_);
    out->pts = out->dts = job->pts;
    out->duration = job->duration;
    const bool ok = write(out);
    av_packet_free(&out);
    if (!ok) return false;
  }
}

}  // namespace klv5
