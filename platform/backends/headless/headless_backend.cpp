// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/headless/headless_backend.h"

#include <cstdint>
#include <cstdio>

#include "platform/audio_outputs/headless/headless_audio_output.h"
#include "platform/backends/headless/headless_snapshot.h"
#include "platform/pc/machine.h"
#include "platform/render/frame_renderer.h"
#include "platform/render/text_dump.h"

namespace klv5 {

HeadlessBackend::HeadlessBackend(HeadlessScript script, std::string dumpDir)
    : script_(std::move(script)), dumpDir_(std::move(dumpDir)) {}

void HeadlessBackend::Apply(Machine& machine, const ScriptAction& a) {
  switch (a.kind) {
    // ApplyDue and AdvanceTo deal with an Until themselves before they call Apply, so neither kind
    // touches the machine here.
    case ScriptAction::Kind::Mark:
    case ScriptAction::Kind::Until: break;
    case ScriptAction::Kind::Key: machine.TypeKey(a.key); break;
    case ScriptAction::Kind::MouseMove: machine.mouse().MoveBy(0, a.dy); break;
    case ScriptAction::Kind::MouseButton: machine.mouse().SetButton(a.button, a.down); break;
    case ScriptAction::Kind::Snap: Snapshot(machine, a.name); break;
  }
}

bool HeadlessBackend::ScreenShows(Machine& machine, std::string_view text) {
  if (machine.vga().IsGraphicsMode()) return false;
  const std::string dump = TextDump(machine.vga());
  // The rows come first, up to the blank line before the attributes.
  const std::string_view rows = std::string_view(dump).substr(0, dump.find("\n\n"));
  // Each row is searched by itself, so a text that runs over the end of a row is not found.
  std::size_t start = 0;
  while (start < rows.size()) {
    std::size_t end = rows.find('\n', start);
    if (end == std::string_view::npos) end = rows.size();
    if (rows.substr(start, end - start).find(text) != std::string_view::npos) return true;
    start = end + 1;
  }
  return false;
}

bool HeadlessBackend::Watching() const {
  return next_ < script_.actions.size() && script_.actions[next_].kind == ScriptAction::Kind::Until &&
         DueAt(next_) <= now_;
}

// True means the watch is over and next_ has moved on; false leaves it in place for a later call.
// Once the ceiling has come it does not return, as WatchFailed throws. The screen is tested first,
// so a text that is there exactly at the ceiling still counts.
bool HeadlessBackend::WatchSeen(Machine& machine) {
  const ScriptAction& watch = script_.actions[next_];
  // A screen the program is still drawing (a wipe, a fade) is not yet the one it waits on.
  if (waitingForInput_ && ScreenShows(machine, watch.name)) {
    // The shift is set anew, not added to, because watch.time is the unshifted script time. A
    // watch scripted at 2 s and seen at 5 s gives 3 s, so an action scripted at 2.5 s is due at
    // 5.5 s.
    shift_ = now_ - watch.time;
    ++next_;
    return true;
  }
  if (now_ >= DueAt(next_) + watch.ceiling) WatchFailed();
  return false;
}

void HeadlessBackend::WatchFailed() {
  const ScriptAction& watch = script_.actions[next_];
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", double(watch.ceiling) / double(kNsPerSecond));
  WriteHost(HostStream::Stderr, "headless: line " + std::to_string(watch.line) + ": the screen did not show '" +
                                    watch.name + "' within " + seconds + " s\n");
  throw ProgramExit{3, ExitKind::ScriptEnded};
}

// Needs an action still to come, since DueAt indexes the script; WaitForKey checks ScriptDone
// first.
Nanos HeadlessBackend::NextEventAt() const {
  if (Watching()) return DueAt(next_) + script_.actions[next_].ceiling;
  return DueAt(next_);
}

void HeadlessBackend::ApplyDue(Machine& machine) {
  while (next_ < script_.actions.size() && DueAt(next_) <= now_) {
    if (script_.actions[next_].kind == ScriptAction::Kind::Until) {
      // A watch not yet met holds back the actions behind it, even those whose script times have
      // passed.
      if (!WatchSeen(machine)) return;
      continue;
    }
    Apply(machine, script_.actions[next_++]);
  }
}

void HeadlessBackend::SetRecording(std::unique_ptr<Recording> recording) { recording_ = std::move(recording); }

void HeadlessBackend::EndRecording() {
  if (!recording_) return;
  // Moving the recording out first leaves recording_ null, so a second call returns at once and
  // the loop in RecordFramesUntil stops.
  const std::unique_ptr<Recording> recording = std::move(recording_);
  const bool ok = recording->Finish(now_);
  const RecordingCounts counts = recording->Counts();
  if (ok) {
    WriteHost(HostStream::Stderr,
              "klv5: recorded " + std::to_string(counts.frames) + " frames to " + recording->Path() + "\n");
  } else {
    WriteHost(HostStream::Stderr, "klv5: " + recording->Error() + "; the recording ended after " +
                                      std::to_string(counts.frames) + " frames, the run went on\n");
  }
}

void HeadlessBackend::RecordFramesUntil(Machine& machine, Nanos t) {
  // The screen does not change while the clock moves, so every frame the recording takes
  // on the way shows it as it is now, in the blink phase of the frame's own time.
  while (recording_ && recording_->NextFrameAt() <= t) {
    RenderFrame(machine.vga(), FrameAt(recording_->NextFrameAt()), recordFrame_);
    recording_->AddFrame(recordFrame_);
    if (recording_->Failed()) EndRecording();
  }
}

void HeadlessBackend::MoveClock(Machine& machine, Nanos t) {
  // The clock never goes back. An action already overdue passes its earlier time here and takes
  // effect at the current one.
  if (t <= now_) return;
  if (recording_) RecordFramesUntil(machine, t);
  now_ = t;
  if (sink_ && now_ > sinkFrom_) {
    sink_->Render(sinkFrom_, now_);
    // The next span starts where this one ended, so the sink gets the time without gaps or
    // overlaps.
    sinkFrom_ = now_;
  }
  if (recording_ && recording_->Failed()) EndRecording();
}

// Steps from action to action, so each one sees the clock at its own time: going from 0 to 100 ms
// with a key due at 40 ms, the clock stops at 40, types the key, then goes on to 100.
void HeadlessBackend::AdvanceTo(Machine& machine, Nanos t) {
  while (next_ < script_.actions.size() && DueAt(next_) <= t) {
    MoveClock(machine, DueAt(next_));
    if (script_.actions[next_].kind == ScriptAction::Kind::Until) {
      if (WatchSeen(machine)) continue;
      // The screen stays as it is until the program runs again: the clock goes on to `t`,
      // or to the watch's ceiling when that comes first.
      const Nanos ceiling = DueAt(next_) + script_.actions[next_].ceiling;
      if (ceiling <= t) {
        MoveClock(machine, ceiling);
        // This throws, so the break below is reached only while the ceiling is still ahead.
        WatchFailed();
      }
      break;
    }
    Apply(machine, script_.actions[next_++]);
  }
  MoveClock(machine, t);
}

void HeadlessBackend::EndOfScript() {
  WriteHost(HostStream::Stderr, "headless: script ended\n");
  throw ProgramExit{3, ExitKind::ScriptEnded};
}

void HeadlessBackend::WaitUntil(Machine& machine, Nanos deadline) { AdvanceTo(machine, deadline); }

void HeadlessBackend::PollInput(Machine& machine, bool idle) {
  // Read before ApplyDue, so that when the last action runs in this very poll the program gets
  // another look at its effect. The run ends at a later poll that finds no key.
  const bool wasDone = ScriptDone();
  waitingForInput_ = idle;
  ApplyDue(machine);
  // The flag is set only around these calls. Left on, it would let a watch be met during a
  // WaitUntil or SpendTime, while the program may still be drawing.
  waitingForInput_ = false;
  if (machine.KeyPending()) return;
  if (wasDone) EndOfScript();
  if (idle) {
    waitingForInput_ = true;
    AdvanceTo(machine, NextRetraceStart(now_));
    waitingForInput_ = false;
  }
}

// waitingForInput_ is false here, so a mouse query cannot meet a watch, though it can find its
// ceiling passed and end the run.
void HeadlessBackend::BeforeMouseQuery(Machine& machine) { ApplyDue(machine); }

void HeadlessBackend::WaitForKey(Machine& machine) {
  waitingForInput_ = true;
  ApplyDue(machine);
  while (!machine.KeyPending()) {
    if (ScriptDone()) {
      // EndOfScript throws and the reset after the loop is then not reached.
      waitingForInput_ = false;
      EndOfScript();
    }
    // With a watch pending this goes straight to its ceiling: the screen cannot change while the
    // program waits, and ApplyDue or AdvanceTo has already compared it.
    AdvanceTo(machine, NextEventAt());
  }
  waitingForInput_ = false;
}

void HeadlessBackend::SpendTime(Machine& machine, Nanos duration) { AdvanceTo(machine, now_ + duration); }

void HeadlessBackend::WriteHost(HostStream stream, std::string_view bytes) {
  std::FILE* f = stream == HostStream::Stdout ? out_ : err_;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fflush(f);
}

bool HeadlessBackend::Snapshot(Machine& machine, const std::string& name) {
  if (dumpDir_.empty()) return false;
  FrameImage frame;
  RenderFrame(machine.vga(), FrameAt(now_), frame);
  std::string text = TextDump(machine.vga());
  const VgaState& vga = machine.vga();
  if (!vga.IsGraphicsMode()) {
    // The hardware cursor closes the dump: its column and row from 1, and whether it shows.
    const int at = vga.CursorOffset() - vga.DisplayStart();
    const bool shown = !vga.CursorDisabled() && vga.CursorStart() <= vga.CursorEnd();
    // With 80 columns an offset of 165 is written as column 6, row 3.
    text += "cursor " + std::to_string(at % vga.columns + 1) + " " + std::to_string(at / vga.columns + 1) +
            (shown ? " on\n" : " off\n");
  }
  std::string error;
  const bool ok = WriteSnapshot(dumpDir_, name, frame, text, &error);
  // Apply ignores the result, so a scripted snapshot that fails leaves this message and the run
  // goes on.
  if (!ok) WriteHost(HostStream::Stderr, "headless: snapshot failed: " + error + "\n");
  return ok;
}

void HeadlessBackend::ProgramEnded(Machine& machine, int /*exitCode*/) {
  if (!dumpDir_.empty()) Snapshot(machine, "exit");
  if (recording_) {
    // The frame on screen at the end, when the clock has not yet passed it.
    if (recording_->NextFrameAt() <= now_) RecordFramesUntil(machine, now_);
    // If the last frame failed, RecordFramesUntil has already ended the recording and this call
    // does nothing.
    EndRecording();
  }
}

std::unique_ptr<AudioOutput> HeadlessBackend::OpenAudioOutput() { return MakeHeadlessAudioOutput(*this); }

}  // namespace klv5
