// SPDX-License-Identifier: GPL-2.0-or-later
// A video of what the PC shows and plays, written through FFmpeg's libraries. The file's
// extension chooses the container and codecs:
//   .mkv   FFV1 (lossless RGB) and FLAC, one frame per retrace at 70.087 Hz
//   .mp4   H.264 (yuv420p, constant quality) and AAC, 60 frames a second
//   .webm  VP9 and Opus, 60 frames a second
// Every frame has the recording's one size: the 4:3 picture at the height asked for, made
// from the renderer's frame with the window's sharp geometry. The sound is the sound card's
// output, converted where its format is not 44.1 kHz stereo 16-bit; spans without sound are
// silence.
// The caller feeds pictures and sound in time order; a write that fails ends the recording
// (Failed() and Error() say why) and every later call does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/pc/audio_output.h"
#include "platform/pc/retrace_clock.h"
#include "platform/render/frame_image.h"

namespace klv5 {

struct RecordingCounts {
  std::uint64_t frames = 0;          // frames written
  std::uint64_t repeatedFrames = 0;  // of them, repeats of the frame before (no new encoding)
  std::uint64_t audioSamples = 0;    // sample frames of sound taken, at the recording's rate
};

class Recording {
 public:
  virtual ~Recording() = default;

  // Opens FILE for a recording `height` pixels high (the width is 4/3 of it, made even);
  // null with the reason in *error for an unknown extension or a file that cannot be made.
  static std::unique_ptr<Recording> Open(const std::string& path, int height, std::string* error);

  // The time of frame `n` from the recording's start (the same for every call).
  virtual Nanos FrameTime(std::uint64_t n) const = 0;
  // The time of the next frame the recording takes; each AddFrame is that frame.
  virtual Nanos NextFrameAt() const = 0;
  virtual void AddFrame(const FrameImage& frame) = 0;

  // The sound card's output from `from` on: `frames` sample frames in `format`.
  virtual void AddAudio(Nanos from, const AudioFormat& format, const std::uint8_t* data, std::size_t frames) = 0;

  // Writes what is pending and closes the file, the sound padded with silence to `end`.
  // True when the whole recording was written.
  virtual bool Finish(Nanos end) = 0;

  virtual bool Failed() const = 0;
  virtual const std::string& Error() const = 0;
  virtual const std::string& Path() const = 0;
  virtual RecordingCounts Counts() const = 0;
};

// The sample rate of every recording's sound (Opus encodes it at 48 kHz).
inline constexpr int kRecordingSampleRate = 44100;

// The recording size for a height: 4:3, both even.
int RecordingWidth(int height);

}  // namespace klv5
