// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/realtime/realtime_backend.h"

#include <time.h>

#include <algorithm>
#include <ctime>

#include "platform/audio_outputs/sdl/sdl_audio_output.h"
#include "platform/audio_outputs/silent/silent_audio_output.h"
#include "platform/pc/machine.h"
#include "platform/render/frame_renderer.h"

namespace klv5 {
namespace {

// The sound that waits for the WAV file, at most: a minute of it.
std::size_t MostAudioWaiting(const AudioFormat& format) {
  // For 44100 frames a second of 4 bytes each this is 44100 * 4 * 60 = 10584000 bytes. Both
  // factors are widened before they are multiplied, so the product is not worked out in int.
  return std::size_t(format.rate) * std::size_t(format.FrameBytes()) * 60;
}
constexpr const char* kFellBehind = "its reader fell a minute behind";

}  // namespace

RealtimeBackend::RealtimeBackend()
    : start_(std::chrono::steady_clock::now()), unheard_(std::make_shared<UnheardAudio>()) {}

RealtimeBackend::~RealtimeBackend() {
  StopRecording();
  SetAudioTap(nullptr);
  // The last of the sound, and what was still buffered, go out now; a failure there is
  // said like one during the run.
  WriteAudioOut();
  // Asked before Close, so that a file that was never opened can still be told from one that has
  // just been closed.
  const bool opened = audioOut_.IsOpen();
  const bool closed = audioOut_.Close();
  {
    std::lock_guard<std::mutex> lock(tapMutex_);
    if (!audioOutDone_ && !closed) FailAudioOut(audioOut_.Error());
    // Sound came, but the path never became a file that could be written, as with a FIFO that
    // nobody read. A failure noted earlier has set audioOutDone_, so its reason is kept.
    if (!audioOutDone_ && audioOutStarted_ && !opened) FailAudioOut("no program opened it for reading");
  }
  ReportAudioOutFailure();
}

bool RealtimeBackend::StartRecording(const std::string& path, int height, std::string* why) {
  // The running recording ends before the new file is tried, so it stays ended even when Open then
  // fails.
  if (recording_) StopRecording();
  auto recording = Recording::Open(path, height, why);
  if (!recording) return false;
  {
    // Take subtracts recordingStart_ from the time on the device's thread, so the recording and
    // its start have to appear together under the lock.
    std::lock_guard<std::mutex> lock(tapMutex_);
    recording_ = std::make_unique<ThreadedRecording>(std::move(recording));
    recordingStart_ = Now();
  }
  SetAudioTap(this);
  WriteDiagnostic("klv5: recording to " + path + "\n");
  return true;
}

void RealtimeBackend::StartAskedRecordings(const std::string& audioOut, const std::string& record, int height) {
  if (!audioOut.empty()) SetAudioOut(audioOut);
  if (record.empty()) return;
  std::string why;
  if (!StartRecording(record, height, &why)) WriteDiagnostic("klv5: " + why + "; the run goes on without recording\n");
}

void RealtimeBackend::StopRecording() {
  std::unique_ptr<ThreadedRecording> recording;
  {
    // Once moved out under the lock, the recording is out of Take's reach, and Finish can run
    // without the lock and without holding up the device's thread. A second call finds nothing
    // here and returns.
    std::lock_guard<std::mutex> lock(tapMutex_);
    recording = std::move(recording_);
  }
  if (!recording) return;
  const bool ok = recording->Finish(Now() - recordingStart_);
  const RecordingCounts counts = recording->Counts();
  std::string dropped;
  if (recording->DroppedFrames() > 0)
    dropped = " (" + std::to_string(recording->DroppedFrames()) + " of them repeats of the frame before, " +
              "dropped because the encoder fell behind)";
  if (ok)
    WriteDiagnostic("klv5: recorded " + std::to_string(counts.frames) + " frames to " + recording->Path() + dropped +
                    "\n");
  else
    WriteDiagnostic("klv5: " + recording->Error() + "; the recording ended after " + std::to_string(counts.frames) +
                    " frames, the run went on\n");
}

void RealtimeBackend::ReportAudioOutFailure() {
  // The exchange clears the flag as it reads it, so a failure is said once although RecordDue asks
  // on each pass.
  if (!audioOutFailed_.exchange(false)) return;
  std::string why;
  {
    std::lock_guard<std::mutex> lock(tapMutex_);
    why = audioOutError_;
  }
  WriteDiagnostic("klv5: cannot write the sound to " + audioOutPath_ + ": " + why +
                  "; the sound is not written from there on\n");
}

void RealtimeBackend::FailAudioOut(const std::string& why) {
  // audioOutDone_ stays set and stops both Take and WriteAudioOut for good, while audioOutFailed_
  // lasts only until the report. The sound still waiting is given up.
  audioOutError_ = why;
  audioOutDone_ = true;
  audioOutFailed_ = true;
  audioOutPending_.clear();
}

// Runs on the program's thread and holds the lock only to copy or swap shared state. Opening and
// writing happen outside it, so Take can go on gathering while a slow file blocks.
void RealtimeBackend::WriteAudioOut() {
  if (audioOutPath_.empty()) return;  // set before the device starts, on this thread
  AudioFormat format;
  {
    std::lock_guard<std::mutex> lock(tapMutex_);
    if (audioOutDone_ || !audioOutStarted_) return;
    format = audioOutFormat_;
  }
  std::string why;
  // The file is made with the first sound, in the device's format; a FIFO once a program
  // reads it (the sound waits for that in the meantime).
  if (!audioOut_.IsOpen()) {
    switch (audioOut_.OpenWithoutWaiting(audioOutPath_, format, &why)) {
      case WavFile::Opened::Yes: {
        std::lock_guard<std::mutex> lock(tapMutex_);
        audioOutOpened_ = true;
        break;
      }
      // The gathered sound stays where it is and the next call tries again; Take sets the limit of
      // a minute on that.
      case WavFile::Opened::NotYet: return;
      case WavFile::Opened::No: {
        std::lock_guard<std::mutex> lock(tapMutex_);
        FailAudioOut(why);
        return;
      }
    }
  }
  std::vector<std::uint8_t> sound;
  {
    std::lock_guard<std::mutex> lock(tapMutex_);
    sound.swap(audioOutPending_);
  }
  // Sound that Write accepted but the file has not passed on yet is held to the same limit of a
  // minute as the sound that waits in Take.
  if (!audioOut_.Write(sound.data(), sound.size())) why = audioOut_.Error();
  else if (audioOut_.Unsent() > MostAudioWaiting(format)) why = kFellBehind;
  else return;
  std::lock_guard<std::mutex> lock(tapMutex_);
  FailAudioOut(why);
}

void RealtimeBackend::RecordDue(Machine& machine) {
  WriteAudioOut();
  if (audioOutFailed_) ReportAudioOutFailure();
  if (!recording_) return;
  const Nanos now = Now();
  // The time is read once, so frames that fall due while these are drawn are left to the next
  // call. After a long gap several frames are drawn from the same screen, each for its own moment.
  // The loop ends because AddFrame moves NextFrameAt on.
  while (recording_ && recordingStart_ + recording_->NextFrameAt() <= now) {
    RenderFrame(machine.vga(), FrameAt(recordingStart_ + recording_->NextFrameAt()), recordFrame_);
    recording_->AddFrame(recordFrame_);
  }
  if (recording_ && recording_->Failed()) {
    // Stopped first, so that IsRecording is already false when the subclass hears of it.
    StopRecording();
    RecordingEnded();
  }
}

// Called on the device's thread, so it only hands the sound to the recording and appends it to the
// buffer; it never touches the WAV file itself.
void RealtimeBackend::Take(const AudioFormat& format, const std::uint8_t* data, std::size_t frames) {
  std::lock_guard<std::mutex> lock(tapMutex_);
  if (recording_) recording_->AddAudio(Now() - recordingStart_, format, data, frames);
  if (audioOutPath_.empty() || audioOutDone_) return;
  if (!audioOutStarted_) audioOutFormat_ = format;
  audioOutStarted_ = true;
  const std::size_t bytes = frames * std::size_t(format.FrameBytes());
  // Checked before appending, so the buffer never grows past the limit. Whether the file was
  // opened decides which reason is given.
  if (audioOutPending_.size() + bytes > MostAudioWaiting(format)) {
    FailAudioOut(audioOutOpened_ ? kFellBehind : "no program read it for a minute");
    return;
  }
  audioOutPending_.insert(audioOutPending_.end(), data, data + bytes);
}

// Time since construction plus the skipped waits: 2 s after the start, with 3 s skipped, it is 5
// s.
Nanos RealtimeBackend::Now() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count() +
         skipped_;
}

std::uint32_t RealtimeBackend::WallClockSeconds() const { return std::uint32_t(std::time(nullptr)); }

void RealtimeBackend::SleepUntil(Nanos deadline) const {
  // The reverse of Now: with 3 s skipped, a deadline of 5 s is the host's moment 2 s after the
  // start.
  const auto target = start_ + std::chrono::nanoseconds(deadline - skipped_);
  const auto since = target.time_since_epoch();
  timespec ts{};
  // Split for timespec: 12.25 s becomes 12 seconds and 250000000 nanoseconds.
  ts.tv_sec = time_t(std::chrono::duration_cast<std::chrono::seconds>(since).count());
  ts.tv_nsec = long((since - std::chrono::seconds(ts.tv_sec)).count());
  // steady_clock is CLOCK_MONOTONIC on Linux; EINTR (a signal) returns early, as wanted.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

void RealtimeBackend::TakeHostEvents(Machine& /*machine*/, Nanos deadline) {
  if (deadline > Now()) SleepUntil(deadline);
}

void RealtimeBackend::Present(Machine& /*machine*/) {}

void RealtimeBackend::WaitUntil(Machine& machine, Nanos deadline) {
  if (skipping_) {
    // The clock jumps instead of sleeping: at 10 ms with a deadline of 50 ms, 40 ms are added and
    // Now has reached the deadline.
    if (const Nanos now = Now(); deadline > now) skipped_ += deadline - now;
    TakeHostEvents(machine, 0);
    machine.CheckCancel();
    return;
  }
  Present(machine);
  RecordDue(machine);
  // TakeHostEvents may return before the deadline, on a signal for one, so the time is checked
  // again after each pass.
  while (Now() < deadline) {
    TakeHostEvents(machine, deadline);
    RecordDue(machine);
    machine.CheckCancel();
  }
}

// An idle poll counts as waiting for input, so it ends the skipping and may sleep until the next
// retrace. Any other poll passes 0, a moment already gone, and does not wait.
void RealtimeBackend::PollInput(Machine& machine, bool idle) {
  if (idle) skipping_ = false;
  Present(machine);
  RecordDue(machine);
  TakeHostEvents(machine, idle ? NextRetraceStart(Now()) : 0);
}

void RealtimeBackend::BeforeMouseQuery(Machine& machine) { TakeHostEvents(machine, 0); }

// Wakes at each retrace to show the screen and take due frames, so a recording goes on while no
// key comes. With a key already pending it returns at once.
void RealtimeBackend::WaitForKey(Machine& machine) {
  skipping_ = false;
  while (!machine.KeyPending()) {
    Present(machine);
    RecordDue(machine);
    TakeHostEvents(machine, NextRetraceStart(Now()));
    machine.CheckCancel();
  }
}

// Nothing to add: the host's clock runs on by itself while the program works.
void RealtimeBackend::SpendTime(Machine& /*machine*/, Nanos /*duration*/) {}

void RealtimeBackend::WriteHost(HostStream stream, std::string_view bytes) {
  std::FILE* f = stream == HostStream::Stdout ? stdout : stderr;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fflush(f);
}

void RealtimeBackend::ProgramEnded(Machine& machine, int /*exitCode*/) {
  // The last screen is shown and its due frames are taken before the recording closes. The WAV
  // file stays open until the destructor.
  Present(machine);
  RecordDue(machine);
  StopRecording();
}

std::unique_ptr<AudioOutput> RealtimeBackend::OpenAudioOutput() {
  if (!hostAudio_) return MakeUnheardAudioOutput();
  return MakeSdlAudioOutput(unheard_);
}

std::string RealtimeBackend::AudioOutputMissing() const { return unheard_->reason(); }

BackendStats RealtimeBackend::Stats() const {
  BackendStats stats;
  stats.lateAudioBuffers = SdlAudioLateBuffers();
  return stats;
}

}  // namespace klv5
