// SPDX-License-Identifier: GPL-2.0-or-later
// The base of the backends that run on the host's own clock: waits sleep until their
// moment, an idle poll sleeps until the next retrace, and nothing spins. Subclasses take
// host events and show frames; this class alone has neither (benchmarks use it).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio_outputs/sdl/audio_tap.h"
#include "platform/audio_outputs/wav/wav_file.h"
#include "platform/pc/backend.h"
#include "platform/record/threaded_recording.h"
#include "platform/render/frame_image.h"

namespace klv5 {

class UnheardAudio;

class RealtimeBackend : public Backend, private AudioTap {
 public:
  RealtimeBackend();
  ~RealtimeBackend() override;

  Nanos Now() const override;
  std::uint32_t WallClockSeconds() const override;
  void WaitUntil(Machine& machine, Nanos deadline) override;
  void PollInput(Machine& machine, bool idle) override;
  void BeforeMouseQuery(Machine& machine) override;
  void WaitForKey(Machine& machine) override;
  void SpendTime(Machine& machine, Nanos duration) override;
  void WriteHost(HostStream stream, std::string_view bytes) override;
  void ProgramEnded(Machine& machine, int exitCode) override;
  // The host's sound device through SDL audio; where SDL opens none, an output into nothing
  // that keeps the song's time and still mixes for a WAV file or a recording, and
  // AudioOutputMissing says why.
  std::unique_ptr<AudioOutput> OpenAudioOutput() override;
  std::string AudioOutputMissing() const override;
  BackendStats Stats() const override;

  // False: the output goes into nothing from the start, no sound device asked for (and
  // nothing to say at the end); the music still reaches a WAV file or a recording.
  void SetHostAudio(bool open) { hostAudio_ = open; }

  void SkipWaitsUntilInput() override { skipping_ = true; }

  // Records from now on what the PC shows and the host's sound device plays, on a thread of
  // its own; frames the encoder cannot take in time are dropped (counted at the end). False,
  // with why, when the file cannot be made.
  bool StartRecording(const std::string& path, int height, std::string* why);
  // Ends the recording with a line on stderr: what was written, and the frames dropped.
  void StopRecording();
  bool IsRecording() const { return recording_ != nullptr; }
  std::string RecordingPath() const { return recording_ ? recording_->Path() : std::string(); }
  // What the options ask for from the start: the WAV file of the device's sound (empty:
  // none), the recording (empty: none; one that cannot be made is said, and the run goes
  // on without).
  void StartAskedRecordings(const std::string& audioOut, const std::string& record, int height);
  // The sound the host's device plays from now on, into a WAV file.
  void SetAudioOut(std::string path) {
    audioOutPath_ = std::move(path);
    SetAudioTap(this);
  }

 protected:
  // Takes the frames of the recording that are due, from the screen as it is now.
  void RecordDue(Machine& machine);
  // The recording ended by itself (it could not be written); the subclass may say so.
  virtual void RecordingEnded() {}

  // Takes the host events that are there, waiting for them until `deadline` at the latest
  // (a deadline in the past: only those already there). The base has none and sleeps.
  virtual void TakeHostEvents(Machine& machine, Nanos deadline);
  // Shows the machine's screen if it changed since it was last shown. The base shows nothing.
  virtual void Present(Machine& machine);

  // Sleeps until `deadline` on the host's monotonic clock, or until a signal arrives.
  void SleepUntil(Nanos deadline) const;

 private:
  std::chrono::steady_clock::time_point start_;
  bool hostAudio_ = true;
  bool skipping_ = false;
  Nanos skipped_ = 0;  // how far the clock has jumped ahead of the host's
  std::shared_ptr<UnheardAudio> unheard_;

  void Take(const AudioFormat& format, const std::uint8_t* data, std::size_t frames) override;
  std::unique_ptr<ThreadedRecording> recording_;
  Nanos recordingStart_ = 0;
  FrameImage recordFrame_;
  // The WAV file of the device's sound. The device's thread only gathers the sound; the
  // program's thread opens the file and writes it, so that a file that is slow to take it
  // (a pipe, or a FIFO that nobody reads yet) holds up the program, which a signal still
  // ends, and never the device, which the program waits for when it closes the sound.
  void WriteAudioOut();
  void FailAudioOut(const std::string& why);  // with tapMutex_ held
  void ReportAudioOutFailure();
  std::string audioOutPath_;
  WavFile audioOut_;
  std::vector<std::uint8_t> audioOutPending_;
  AudioFormat audioOutFormat_;    // of the first sound; the file is made for it
  bool audioOutStarted_ = false;  // the first sound came
  bool audioOutOpened_ = false;   // the file took its first sound
  bool audioOutDone_ = false;     // the WAV file failed: no more tries
  std::string audioOutError_;
  std::atomic<bool> audioOutFailed_{false};  // a failure not yet reported
  std::mutex tapMutex_;                      // the recording and the sound waiting for the WAV file
};

}  // namespace klv5
