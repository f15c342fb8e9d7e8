// SPDX-License-Identifier: GPL-2.0-or-later
// No display: a virtual clock that moves only when the program waits or polls, input from a
// script, snapshots to a dump directory. A run is the same every time and takes as long as
// the program computes, not as long as it waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio_outputs/headless/headless_audio_output.h"
#include "platform/backends/headless/headless_script.h"
#include "platform/pc/backend.h"
#include "platform/record/recording.h"

namespace klv5 {

// The wall clock of a headless run starts at 1995-01-01 00:00:00 UTC.
inline constexpr std::uint32_t kHeadlessEpoch = 788918400;

class HeadlessBackend final : public Backend, public VirtualTimeAudio {
 public:
  // `dumpDir` may be empty when the script takes no snapshots; then no exit snapshot is
  // written either. Host streams default to the process's stdout and stderr.
  HeadlessBackend(HeadlessScript script, std::string dumpDir);

  void SetHostStreams(std::FILE* out, std::FILE* err) {
    out_ = out;
    err_ = err;
  }

  Nanos Now() const override { return now_; }
  std::uint32_t WallClockSeconds() const override { return kHeadlessEpoch + std::uint32_t(now_ / kNsPerSecond); }
  void WaitUntil(Machine& machine, Nanos deadline) override;
  void PollInput(Machine& machine, bool idle) override;
  void BeforeMouseQuery(Machine& machine) override;
  void WaitForKey(Machine& machine) override;
  void SpendTime(Machine& machine, Nanos duration) override;
  void WriteHost(HostStream stream, std::string_view bytes) override;
  void ProgramEnded(Machine& machine, int exitCode) override;
  std::unique_ptr<AudioOutput> OpenAudioOutput() override;

  // The virtual sound output: the WAV file it records to (empty: none), and the sink that
  // renders each span the clock moves over from now on (null to detach).
  void SetAudioOut(std::string path) { audioOut_ = std::move(path); }
  const std::string& audioOut() const override { return audioOut_; }
  void AttachAudioSink(AudioSink* sink) override {
    sink_ = sink;
    sinkFrom_ = now_;
  }

  // The video the run is recorded to from now on: a frame each time the clock passes one the
  // recording takes, and the sound the clock moves over. It ends with the run, or earlier
  // when it cannot be written (a message says so and the run goes on).
  void SetRecording(std::unique_ptr<Recording> recording);
  Recording* recording() const override { return recording_.get(); }
  // Ends the recording at the current time, with a line on the error stream that says what
  // was written or why it ended early.
  void EndRecording();

  bool ScriptDone() const { return next_ >= script_.actions.size(); }
  // Whether a row of the screen shows `text` now (text modes only).
  static bool ScreenShows(Machine& machine, std::string_view text);
  // Writes NAME.png and NAME.txt of the machine's screen now; false (with a message on the
  // error stream) when the dump directory refuses them. NAME.txt is the text dump, and in
  // text modes a last line "cursor COLUMN ROW on|off" with the hardware cursor.
  bool Snapshot(Machine& machine, const std::string& name);

 private:
  // When action `i` takes effect: its time in the script, moved on by the waits for text so far.
  Nanos DueAt(std::size_t i) const { return script_.actions[i].time + shift_; }
  // The next action is an `until` whose time has come.
  bool Watching() const;
  // Ends a watch when the program waits for input and the screen shows the watch's text: the
  // actions after it count from now. When the watch's ceiling has come first, the run ends.
  bool WatchSeen(Machine& machine);
  // When something happens next without input: the next action's time, or the end of the
  // watch's ceiling while the screen stays as it is.
  Nanos NextEventAt() const;
  [[noreturn]] void WatchFailed();
  // Applies every action due at or before the current time.
  void ApplyDue(Machine& machine);
  // Moves the clock to `t`, applying each action on the way at its own time.
  void AdvanceTo(Machine& machine, Nanos t);
  void Apply(Machine& machine, const ScriptAction& action);
  // Sets the clock, letting the audio sink render the span and the recording take the frames
  // it passes.
  void MoveClock(Machine& machine, Nanos t);
  void RecordFramesUntil(Machine& machine, Nanos t);
  [[noreturn]] void EndOfScript();

  HeadlessScript script_;
  std::size_t next_ = 0;
  Nanos shift_ = 0;               // how much later than their script times the actions take effect
  bool waitingForInput_ = false;  // the program polls at idle or waits for a key
  std::string dumpDir_;
  Nanos now_ = 0;
  std::FILE* out_ = stdout;
  std::FILE* err_ = stderr;
  std::string audioOut_;
  AudioSink* sink_ = nullptr;
  Nanos sinkFrom_ = 0;
  std::unique_ptr<Recording> recording_;
  FrameImage recordFrame_;
};

}  // namespace klv5
