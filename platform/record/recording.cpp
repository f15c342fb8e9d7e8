// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/record/recording.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/host/host_cpus.h"
#include "platform/host/host_files.h"
#include "platform/record/encoder_pool_shape.h"
#include "platform/record/intra_encoder_pool.h"
#include "platform/record/picture_converter.h"
#include "platform/record/sharp_scaler.h"

namespace klv5 {

// Encodes pictures and sound with FFmpeg and writes them interleaved into one file. Open checks
// the name and height, then Start makes the encoders and streams before the header is written.
// Matroska pictures go through a pool of independent encoders; the other containers use one
// encoder fed by a converter working one picture ahead. Sound collects in a queue from which
// EncodeAudio cuts encoder-sized frames, and audioOut_, the count queued so far, tells where
// silence is due. Packets of both kinds meet in Write. The first failure sets failed_, which stops
// further encoding, while Finish still closes the file.
int RecordingWidth(int height) { return (height * 4 / 3 + 1) / 2 * 2; }

namespace {

enum class Container { Matroska, Mp4, Webm };

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Only `s` is lowered before comparing, so `tail` must be given in lower case: "A.MKV" matches
// ".mkv".
bool EndsWith(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i]) return false;
  return true;
}

// Sample frames from time 0 to `t` at `rate`, counted as the headless WAV recording counts them.
std::uint64_t SamplesAt(Nanos t, int rate) {
  // Dividing to whole microseconds first keeps the product within 64 bits for long recordings. The
  // result rounds down: 16,666,666 ns at 44100 Hz is 16666 us, and so 734 sample frames.
  return t <= 0 ? 0 : std::uint64_t(t / 1000) * std::uint64_t(rate) / 1000000u;
}

// Owns its FFmpeg objects, apart from latest_. A non-null format_ means the file still has to be
// finished; Start and Finish set it to null once they have released it.
class FfmpegRecording final : public Recording {
 public:
  FfmpegRecording(std::string path, Container container, int height)
      : path_(std::move(path)), container_(container), height_(height), width_(RecordingWidth(height)) {}

  ~FfmpegRecording() override {
    // The last frame still gets its full length of sound, because Finish takes the later of this
    // time and the frame's end.
    if (format_) Finish(lastFrameAt_);
    pool_.reset();
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    av_frame_free(&samples_);
    av_packet_free(&packet_);
    swr_free(&swr_);
    if (fifo_) av_audio_fifo_free(fifo_);
  }

  bool Start(std::string* error);

  Nanos FrameTime(std::uint64_t n) const override {
    if (container_ == Container::Matroska) return Nanos(n) * kFrameNs;
    // Worked out from n each time, so rounding never adds up: frame 1 is at 16,666,666 ns and
    // frame 60 at exactly one second.
    return Nanos(n * std::uint64_t(kNsPerSecond) / 60u);
  }
  // As frames_ counts the frames already taken, this is also the end of the last one, which Finish
  // relies on.
  Nanos NextFrameAt() const override { return FrameTime(frames_); }

  void AddFrame(const FrameImage& frame) override;
  void AddAudio(Nanos from, const AudioFormat& format, const std::uint8_t* data, std::size_t frames) override;
  bool Finish(Nanos end) override;

  bool Failed() const override { return failed_; }
  const std::string& Error() const override { return error_; }
  const std::string& Path() const override { return path_; }
  RecordingCounts Counts() const override { return counts_; }

 private:
  // Keeps the first failure's text; later ones change nothing. A `code` of 0 adds no FFmpeg
  // message. It always returns false, so callers can return its result directly.
  bool Fail(const std::string& what, int code) {
    if (!failed_) {
      failed_ = true;
      error_ = "recording " + path_ + ": " + what + (code ? ": " + AvError(code) : std::string());
    }
    return false;
  }
  bool OpenVideo();
  // The video stream of the file, as the encoder `video_` makes it.
  bool AddVideoStream();
  // The card's sound (null: what the resampler still holds) converted into the queue.
  bool ResampleIntoQueue(const std::uint8_t* data, int frames);
  // An FFV1 encoder of the recording's settings on `threads` threads of its own.
  AVCodecContext* OpenFfv1(int threads) const;
  bool CollectVideo(std::size_t pending);
  bool OpenAudio();
  // Takes every packet the encoder has ready into the file.
  bool Drain(AVCodecContext* codec, AVStream* stream);
  bool Write(AVPacket* packet, AVCodecContext* codec, AVStream* stream);
  bool EncodeAudio(bool all);
  // Takes the picture the converter made last as latest_.
  bool TakeLatest();
  // Sends the waiting frames with latest_ (taking the converter's picture first, when
  // `takeLatest`) and writes their packets.
  bool SendWaiting(bool takeLatest);
  bool PadSilence(std::uint64_t samples);
  bool ConfigureResampler(const AudioFormat& format);

  std::string path_;
  Container container_;
  int height_;
  int width_;

  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  // The pictures made ready one ahead of the encoder (.mp4, .webm), the last one taken, and
  // the times of the frames that show it and wait for it.
  std::unique_ptr<PictureConverter> converter_;
  // Lent by converter_ and not freed here; null until the first picture is taken.
  AVFrame* latest_ = nullptr;
  bool latestPending_ = false;  // the last picture started is not taken yet
  // Holds the picture's own time first, then those of its repeats, in the encoder's time base.
  std::vector<std::int64_t> waiting_;
  // Limits the list of times: at eight, the picture and seven repeats, SendWaiting waits for the
  // converter.
  static constexpr std::size_t kMostWaitingRepeats = 8;
  AVFrame* samples_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;

  std::unique_ptr<IntraEncoderPool> pool_;  // the lossless frames' encoders
  std::size_t framesInFlight_ = 8;          // queued in the pool at most before a frame waits
  // The picture before, for finding repeats: lastShared_ on the pool's path, lastInput_ on the
  // converter's.
  std::shared_ptr<const FrameImage> lastShared_;
  FrameImage lastInput_;
  bool haveLastInput_ = false;
  std::uint64_t frames_ = 0;
  Nanos lastFrameAt_ = 0;
  AudioFormat cardFormat_{};
  bool haveCardFormat_ = false;
  // The card's format is already the encoder's, so sound goes to the queue unconverted and swr_
  // stays null.
  bool passThrough_ = false;
  bool audioTaken_ = false;     // sound has come
  std::uint64_t audioOut_ = 0;  // sample frames at the encoder's rate in the queue so far
  // Sample frames handed to the encoder so far. It trails audioOut_ by what is still in fifo_.
  std::int64_t audioPts_ = 0;
  bool failed_ = false;
  bool finished_ = false;
  std::string error_;
  RecordingCounts counts_;
};

// The encoders are opened before the file, so a missing encoder does not empty an existing
// recording. Each failure after the muxer is made clears format_, or the destructor would call
// Finish and write a trailer to a file that has no header.
bool FfmpegRecording::Start(std::string* error) {
  const char* name = container_ == Container::Matroska ? "matroska" : container_ == Container::Mp4 ? "mp4" : "webm";
  int rc = avformat_alloc_output_context2(&format_, nullptr, name, path_.c_str());
  if (rc < 0 || !format_) {
    Fail("no muxer", rc);
    *error = error_;
    return false;
  }
  packet_ = av_packet_alloc();
  // Both streams must exist before the header is written. Video is opened first and so becomes
  // stream 0.
  if (!OpenVideo() || !OpenAudio()) {
    *error = error_;
    avformat_free_context(format_);
    format_ = nullptr;
    return false;
  }
  // Through FFmpeg's file protocol by name, so that the name is a file's whatever it holds
  // ("pipe:1.mkv" is a file of that name, not standard output).
  if (const FileResult usable = CheckFileToWrite(path_); !usable) {
    *error = "cannot write the recording " + usable.message;
    avformat_free_context(format_);
    format_ = nullptr;
    return false;
  }
  rc = avio_open(&format_->pb, ("file:" + path_).c_str(), AVIO_FLAG_WRITE);
  if (rc < 0) {
    *error = "cannot write the recording " + path_ + ": " + AvError(rc);
    avformat_free_context(format_);
    format_ = nullptr;
    return false;
  }
  rc = avformat_write_header(format_, nullptr);
  if (rc < 0) {
    Fail("cannot write the header", rc);
    *error = error_;
    // Freeing the format context does not close its file, so the file is closed first.
    avio_closep(&format_->pb);
    avformat_free_context(format_);
    format_ = nullptr;
    return false;
  }
  return true;
}

// Makes both the encoder that describes the stream and those the pool works with; their settings
// must agree, as one stream header serves all the packets. Returns null on failure, and the caller
// owns the result.
AVCodecContext* FfmpegRecording::OpenFfv1(int threads) const {
  const AVCodec* codec = avcodec_find_encoder_by_name("ffv1");
  if (!codec) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = width_;
  c->height = height_;
  c->sample_aspect_ratio = {1, 1};
  c->pix_fmt = AV_PIX_FMT_0RGB32;
  // Ticks are nanoseconds, so a multiple of kFrameNs is an exact timestamp.
  c->time_base = {1, int(kNsPerSecond)};
  c->framerate = {int(kNsPerSecond), int(kFrameNs)};
  c->gop_size = 1;  // every frame stands alone: a repeated frame repeats its packet
  c->level = 3;
  c->thread_count = threads;
  c->thread_type = FF_THREAD_SLICE;
  // The same slices whatever the threads, so that the same frames give the same packets on
  // every host.
  c->slices = kFfv1Slices;
  av_opt_set(c->priv_data, "slicecrc", "1", 0);
  // Containers with this flag keep the codec's setup data in the file header instead of in the
  // packets.
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Freeing also sets `c` to null, which is then what the caller gets.
  if (avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
  return c;
}

// Writes the pool's packets until no more than `pending` frames are left in it; 0 empties it.
// Without a pool it only reports whether the recording has failed, so Finish can call it for every
// container.
bool FfmpegRecording::CollectVideo(std::size_t pending) {
  if (!pool_ || failed_) return !failed_;
  std::string error;
  if (!pool_->Collect(
          pending, [&](AVPacket* p) { return Write(p, video_, videoStream_); }, &error) &&
      !failed_)
    return Fail(error, 0);
  return !failed_;
}

bool FfmpegRecording::AddVideoStream() {
  videoStream_ = avformat_new_stream(format_, nullptr);
  if (!videoStream_) return Fail("no memory for the video stream", 0);
  // Needs an opened encoder, since opening is what fills in the codec's setup data.
  avcodec_parameters_from_context(videoStream_->codecpar, video_);
  videoStream_->time_base = video_->time_base;
  videoStream_->avg_frame_rate = video_->framerate;
  videoStream_->r_frame_rate = video_->framerate;
  return true;
}

bool FfmpegRecording::OpenVideo() {
  if (container_ == Container::Matroska) {
    // Encoders side by side, each frame on one of them, as many as their memory allows; the
    // CPUs left over go to slice threads within each.
    const EncoderPoolShape shape = Ffv1PoolShape(width_, height_, UsableCpuCount());
    // This encoder never gets a frame. It supplies the stream's parameters and the time base that
    // Write converts from.
    video_ = OpenFfv1(1);
    if (!video_) return Fail("cannot open the ffv1 encoder", 0);
    pool_ = std::make_unique<IntraEncoderPool>(
        shape.encoders, [this, shape] { return OpenFfv1(shape.threadsEach); }, width_, height_);
    // Frames in flight: enough to keep every encoder busy, few enough that the packets done
    // and waiting for their turn stay a small part of the memory.
    framesInFlight_ = std::size_t(std::max(8, 4 * shape.encoders));
    std::string error;
    if (!pool_->Ready(&error)) return Fail(error, 0);
    return AddVideoStream();
  }
  const char* encoder = container_ == Container::Mp4 ? "libx264" : "libvpx-vp9";
  const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
  if (!codec) return Fail(std::string("this FFmpeg has no ") + encoder + " encoder", 0);
  video_ = avcodec_alloc_context3(codec);
  video_->width = width_;
  video_->height = height_;
  video_->sample_aspect_ratio = {1, 1};
  // UsableCpuCount is held to 1 to 8, so a large host does not start a thread per CPU here.
  video_->thread_count = int(std::clamp(UsableCpuCount(), 1u, 8u));
  video_->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick is one frame, which is why AddFrame uses the frame number as the timestamp here.
  video_->time_base = {1, 60};
  video_->framerate = {60, 1};
  // These are labels that tell a player how to turn YUV back into RGB. The encoder converts
  // nothing by them, so they must match what the converter produces.
  video_->colorspace = AVCOL_SPC_SMPTE170M;
  video_->color_primaries = AVCOL_PRI_SMPTE170M;
  video_->color_trc = AVCOL_TRC_SMPTE170M;
  video_->color_range = AVCOL_RANGE_MPEG;
  if (container_ == Container::Mp4) {
    // A key frame at least every 120 frames, two seconds, bounds how far a player must decode
    // after a seek.
    video_->gop_size = 120;
    av_opt_set(video_->priv_data, "preset", "veryfast", 0);
    av_opt_set(video_->priv_data, "crf", "18", 0);
  } else {
    video_->gop_size = 240;
    // For VP9, a zero bit rate together with crf selects constant quality; a nonzero one would act
    // as a limit.
    video_->bit_rate = 0;
    av_opt_set(video_->priv_data, "crf", "32", 0);
    av_opt_set(video_->priv_data, "deadline", "realtime", 0);
    av_opt_set(video_->priv_data, "cpu-used", "8", 0);
    av_opt_set(video_->priv_data, "row-mt", "1", 0);
    av_opt_set(video_->priv_data, "lag-in-frames", "0", 0);
  }
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int rc = avcodec_open2(video_, codec, nullptr);
  if (rc < 0) return Fail(std::string("cannot open the ") + encoder + " encoder", rc);
  AddVideoStream();

  converter_ = std::make_unique<PictureConverter>(width_, height_, video_->pix_fmt);
  std::string error;
  if (!converter_->Ready(&error)) return Fail(error, 0);
  return true;
}

bool FfmpegRecording::OpenAudio() {
  const char* encoder = container_ == Container::Matroska ? "flac" : container_ == Container::Mp4 ? "aac" : "libopus";
  const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
  if (!codec) return Fail(std::string("this FFmpeg has no ") + encoder + " encoder", 0);
  audio_ = avcodec_alloc_context3(codec);
  av_channel_layout_default(&audio_->ch_layout, 2);
  if (container_ == Container::Matroska) {
    // Interleaved 16-bit samples are what makes passThrough_ possible; the other two encoders take
    // floats, so their sound is always converted.
    audio_->sample_fmt = AV_SAMPLE_FMT_S16;
    audio_->sample_rate = kRecordingSampleRate;
  } else if (container_ == Container::Mp4) {
    audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio_->sample_rate = kRecordingSampleRate;
    audio_->bit_rate = 192000;
  } else {
    audio_->sample_fmt = AV_SAMPLE_FMT_FLT;
    // Opus does not accept 44100 Hz, so its sound is resampled.
    audio_->sample_rate = 48000;
    audio_->bit_rate = 128000;
  }
  audio_->time_base = {1, audio_->sample_rate};
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int rc = avcodec_open2(audio_, codec, nullptr);
  if (rc < 0) return Fail(std::string("cannot open the ") + encoder + " encoder", rc);
  audioStream_ = avformat_new_stream(format_, nullptr);
  avcodec_parameters_from_context(audioStream_->codecpar, audio_);
  audioStream_->time_base = audio_->time_base;
  // Only a starting size, as the queue grows when written to. A frame_size of 0 means the encoder
  // takes frames of any length.
  fifo_ = av_audio_fifo_alloc(audio_->sample_fmt, 2, audio_->frame_size > 0 ? audio_->frame_size * 4 : 8192);
  samples_ = av_frame_alloc();
  if (!fifo_ || !samples_) return Fail("no memory for the sound", 0);
  return true;
}

bool FfmpegRecording::Write(AVPacket* packet, AVCodecContext* codec, AVStream* stream) {
  // The muxer may have replaced the stream's time base while writing the header, so the times are
  // converted for each packet.
  av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
  packet->stream_index = stream->index;
  // Takes over the packet's data and leaves it blank, so Drain can reuse packet_. Packets may be
  // held back to put the two streams in time order.
  const int rc = av_interleaved_write_frame(format_, packet);
  if (rc < 0) return Fail("cannot write", rc);
  // Output is buffered, so a failed disk write may show only here and not in the call's result.
  if (format_->pb && format_->pb->error < 0) return Fail("cannot write", format_->pb->error);
  return true;
}

// EAGAIN means the encoder wants more input, and EOF that it is empty after a null frame. Both are
// normal ends.
bool FfmpegRecording::Drain(AVCodecContext* codec, AVStream* stream) {
  while (true) {
    const int rc = avcodec_receive_packet(codec, packet_);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return Fail("cannot encode", rc);
    if (!Write(packet_, codec, stream)) return false;
  }
}

void FfmpegRecording::AddFrame(const FrameImage& frame) {
  if (failed_ || finished_) return;
  const Nanos at = NextFrameAt();
  // Nanoseconds for FFV1 and frame numbers for the others, matching each encoder's time_base.
  const std::int64_t pts = container_ == Container::Matroska ? at : std::int64_t(frames_);
  ++frames_;
  lastFrameAt_ = at;
  ++counts_.frames;
  if (pool_) {
    const bool same = lastShared_ && frame.width == lastShared_->width && frame.height == lastShared_->height &&
                      frame.pixels == lastShared_->pixels;
    if (same) {
      ++counts_.repeatedFrames;
      // A null picture stands for the one before. Its packet can be used again because each FFV1
      // frame decodes alone.
      pool_->Submit(pts, kFrameNs, nullptr);
    } else {
      // The pool's encoders work after this call returns, so they share a copy and not the
      // caller's frame.
      lastShared_ = std::make_shared<const FrameImage>(frame);
      pool_->Submit(pts, kFrameNs, lastShared_);
    }
    // Writes what is ready and holds the caller up while more than framesInFlight_ frames are
    // queued.
    CollectVideo(framesInFlight_);
    return;
  }
  const bool repeat = haveLastInput_ && frame.width == lastInput_.width && frame.height == lastInput_.height &&
                      frame.pixels == lastInput_.pixels;
  if (repeat) {
    ++counts_.repeatedFrames;
    // The picture before, again: at once when it is made, else with it.
    waiting_.push_back(pts);
    if (!latestPending_ || waiting_.size() >= kMostWaitingRepeats) SendWaiting(true);
    return;
  }
  // The picture before goes to the encoder while this one is made ready beside it.
  if (latestPending_ && !TakeLatest()) return;
  converter_->Start(frame);
  lastInput_ = frame;
  haveLastInput_ = true;
  // Must come before the new time is added, or that time would get the old picture. For pictures
  // A, A, B the second A leaves times 0 and 1 waiting; B then takes A from the converter, sends
  // both with A, and leaves 2 waiting. On the first frame the list is empty, so the null latest_
  // is not touched.
  SendWaiting(false);
  latestPending_ = true;
  waiting_.push_back(pts);
}

bool FfmpegRecording::TakeLatest() {
  latestPending_ = false;
  // Blocks until the picture started last is done.
  latest_ = converter_->Wait();
  return latest_ || Fail("no memory for a frame", 0);
}

bool FfmpegRecording::SendWaiting(bool takeLatest) {
  if (takeLatest && latestPending_ && !TakeLatest()) return false;
  for (const std::int64_t pts : waiting_) {
    if (failed_) break;
    // One picture serves all its times. The encoder takes its own reference on sending, so the
    // timestamp can be changed for the next.
    latest_->pts = pts;
    const int rc = avcodec_send_frame(video_, latest_);
    if (rc < 0) return Fail("cannot encode", rc);
    // Emptied after each send, as an encoder with a full output refuses further frames.
    if (!Drain(video_, videoStream_)) return false;
  }
  waiting_.clear();
  return !failed_;
}

// Runs for the first sound and again when the card's format changes; the queue and its counts
// carry on.
bool FfmpegRecording::ConfigureResampler(const AudioFormat& format) {
  cardFormat_ = format;
  haveCardFormat_ = true;
  swr_free(&swr_);
  passThrough_ = format.rate == audio_->sample_rate && format.channels == 2 && format.bits == 16 &&
                 audio_->sample_fmt == AV_SAMPLE_FMT_S16;
  if (passThrough_) return true;
  AVChannelLayout in{};
  av_channel_layout_default(&in, format.channels);
  const int rc = swr_alloc_set_opts2(&swr_, &audio_->ch_layout, audio_->sample_fmt, audio_->sample_rate, &in,
                                     format.bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16, format.rate, 0, nullptr);
  if (rc < 0 || swr_init(swr_) < 0) return Fail("cannot convert the sound", rc);
  return true;
}

bool FfmpegRecording::ResampleIntoQueue(const std::uint8_t* data, int frames) {
  // An upper bound that includes what the resampler holds from earlier calls, so the buffer cannot
  // be too short.
  const int room = swr_get_out_samples(swr_, frames);
  if (room <= 0) return true;
  uint8_t** planes = nullptr;
  if (av_samples_alloc_array_and_samples(&planes, nullptr, 2, room, audio_->sample_fmt, 0) < 0)
    return Fail("no memory for the sound", 0);
  const std::uint8_t* in[1] = {data};
  const int got = swr_convert(swr_, planes, room, data ? in : nullptr, frames);
  if (got > 0) {
    av_audio_fifo_write(fifo_, reinterpret_cast<void**>(planes), got);
    // Counts what came out, not what went in: samples held inside the resampler are not in the
    // queue yet.
    audioOut_ += std::uint64_t(got);
  }
  // The first pointer owns the sample data of all planes; the pointer array is a separate
  // allocation and goes last.
  av_freep(&planes[0]);
  av_freep(&planes);
  return true;
}

// Works in pieces and encodes after each, so a long gap does not pile up in the queue: 10000
// samples go as 4096, 4096 and 1808.
bool FfmpegRecording::PadSilence(std::uint64_t samples) {
  if (samples == 0) return true;
  uint8_t** planes = nullptr;
  const int chunk = 4096;
  if (av_samples_alloc_array_and_samples(&planes, nullptr, 2, chunk, audio_->sample_fmt, 0) < 0)
    return Fail("no memory for the sound", 0);
  av_samples_set_silence(planes, 0, chunk, 2, audio_->sample_fmt);
  bool ok = true;
  while (samples > 0 && ok) {
    const int n = int(std::min<std::uint64_t>(samples, chunk));
    if (av_audio_fifo_write(fifo_, reinterpret_cast<void**>(planes), n) < n) ok = Fail("no memory for the sound", 0);
    samples -= std::uint64_t(n);
    audioOut_ += std::uint64_t(n);
    if (ok) ok = EncodeAudio(false);
  }
  av_freep(&planes[0]);
  av_freep(&planes);
  return ok;
}

void FfmpegRecording::AddAudio(Nanos from, const AudioFormat& format, const std::uint8_t* data, std::size_t frames) {
  if (failed_ || finished_ || frames == 0) return;
  if (!haveCardFormat_ || format.rate != cardFormat_.rate || format.channels != cardFormat_.channels ||
      format.bits != cardFormat_.bits) {
    if (!ConfigureResampler(format)) return;
  }
  // Silence for the time before this sound that had none: all of it before the first sound,
  // later only a gap longer than a device's buffers come apart (a run on the host's clock
  // hands sound over in bursts; on the virtual clock the spans join up exactly).
  const std::uint64_t due = SamplesAt(from, audio_->sample_rate);
  // A tenth of a second, 4410 sample frames at 44100 Hz.
  const std::uint64_t slack = audioTaken_ ? std::uint64_t(audio_->sample_rate / 10) : 0;
  audioTaken_ = true;
  // With 44100 queued, sound from 1.05 s is due at 46305, within the slack, and simply follows on.
  // Sound from 1.2 s is due at 52920, so the whole gap of 8820 is filled. Sound that is due
  // earlier than the queue's end is appended too, and none is cut.
  if (due > audioOut_ + slack && !PadSilence(due - audioOut_)) return;
  if (passThrough_) {
    // One plane is enough because pass-through samples are interleaved. The queue's write takes a
    // non-const pointer but only reads from it.
    void* planes[1] = {const_cast<std::uint8_t*>(data)};
    if (av_audio_fifo_write(fifo_, planes, int(frames)) < int(frames)) {
      Fail("no memory for the sound", 0);
      return;
    }
    audioOut_ += frames;
  } else {
    if (!ResampleIntoQueue(data, int(frames))) return;
  }
  counts_.audioSamples = audioOut_;
  EncodeAudio(false);
}

// Encodes whole frames and leaves the rest queued. With `all` the rest goes as a shorter frame,
// which encoders of fixed frame size accept only as the last one.
bool FfmpegRecording::EncodeAudio(bool all) {
  const int frameSize = audio_->frame_size > 0 ? audio_->frame_size : 4096;
  while (!failed_ && (av_audio_fifo_size(fifo_) >= frameSize || (all && av_audio_fifo_size(fifo_) > 0))) {
    const int n = std::min(frameSize, av_audio_fifo_size(fifo_));
    // The encoder may still hold the previous buffer, so each frame gets a new one.
    av_frame_unref(samples_);
    samples_->nb_samples = n;
    samples_->format = audio_->sample_fmt;
    samples_->sample_rate = audio_->sample_rate;
    av_channel_layout_copy(&samples_->ch_layout, &audio_->ch_layout);
    int rc = av_frame_get_buffer(samples_, 0);
    if (rc < 0) return Fail("no memory for the sound", rc);
    av_audio_fifo_read(fifo_, reinterpret_cast<void**>(samples_->data), n);
    // Counted in sample frames, the encoder's ticks: frames of 1024 start at 0, 1024, 2048.
    samples_->pts = audioPts_;
    audioPts_ += n;
    if ((rc = avcodec_send_frame(audio_, samples_)) < 0) return Fail("cannot encode the sound", rc);
    if (!Drain(audio_, audioStream_)) return false;
  }
  return !failed_;
}

bool FfmpegRecording::Finish(Nanos end) {
  // A second call writes nothing and reports the same outcome.
  if (finished_ || !format_) return !failed_;
  finished_ = true;
  CollectVideo(0);
  if (!failed_) {
    // The resampler's tail must be queued before the silence is measured, or too much would be
    // added.
    if (swr_) ResampleIntoQueue(nullptr, 0);
    // The sound lasts as long as the pictures: to the end of the last frame, or to `end`.
    const Nanos frameEnd = frames_ == 0 ? 0 : NextFrameAt();
    const std::uint64_t due = SamplesAt(std::max(end, frameEnd), audio_->sample_rate);
    if (due > audioOut_) PadSilence(due - audioOut_);
    counts_.audioSamples = audioOut_;
    EncodeAudio(true);
    if (!failed_) {
      // A null frame tells the encoder that no more input follows, so Drain then gets everything
      // it held back.
      avcodec_send_frame(audio_, nullptr);
      Drain(audio_, audioStream_);
    }
    // The last picture and its repeats may still be waiting, since it is normally the next picture
    // that sends them.
    if (!failed_ && !pool_) SendWaiting(true);
    if (!failed_ && !pool_) {
      avcodec_send_frame(video_, nullptr);
      Drain(video_, videoStream_);
    }
  }
  // The trailer (the index) also after a failure, so that what was written plays.
  const int rc = av_write_trailer(format_);
  if (rc < 0) Fail("cannot finish the file", rc);
  if (format_->pb && format_->pb->error < 0) Fail("cannot write", format_->pb->error);
  // Closing writes out the last buffered bytes, so a full disk may show only now.
  const int closed = avio_closep(&format_->pb);
  if (closed < 0) Fail("cannot close the file", closed);
  avformat_free_context(format_);
  format_ = nullptr;
  return !failed_;
}

}  // namespace

std::unique_ptr<Recording> Recording::Open(const std::string& path, int height, std::string* error) {
  Container container;
  if (EndsWith(path, ".mkv")) container = Container::Matroska;
  else if (EndsWith(path, ".mp4")) container = Container::Mp4;
  else if (EndsWith(path, ".webm")) container = Container::Webm;
  else {
    *error = "cannot record to " + path + ": the name must end in .mkv, .mp4 or .webm";
    return nullptr;
  }
  // With an even height, and RecordingWidth even as well, the half-size colour planes of yuv420p
  // fit exactly.
  if (height < 200 || height > 4320 || height % 2 != 0) {
    *error = "the recording height must be an even number from 200 to 4320";
    return nullptr;
  }
  // Applies to FFmpeg in the whole process, not just to this recording.
  av_log_set_level(AV_LOG_ERROR);
  auto recording = std::make_unique<FfmpegRecording>(path, container, height);
  if (!recording->Start(error)) return nullptr;
  return recording;
}

}  // namespace klv5
