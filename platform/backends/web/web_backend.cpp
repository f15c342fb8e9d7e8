// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <ctime>

#include "platform/backends/web/web_audio_output.h"
#include "platform/backends/web/web_frame.h"
#include "platform/backends/web/web_host.h"
#include "platform/pc/machine.h"
#include "platform/render/frame_renderer.h"
#include "platform/render/text_dump.h"

namespace klv5 {
namespace {

// Runs the program against the browser's clock and gives the browser its turn inside the program's
// waits and polls. The waiting calls show the screen, take queued input and sleep through
// SleepUntil, the one place where control goes back to the browser. Cancelling is checked around
// these sleeps, and Present limits itself to one picture a retrace, so it can be called freely.
constexpr Nanos kMs = 1'000'000;
// The longest a busy program runs before the browser gets a turn.
constexpr Nanos kLongestBusy = 8 * kMs;

}  // namespace

WebBackend::WebBackend() : startMs_(emscripten_get_now()) {}

Nanos WebBackend::Now() const { return Nanos((emscripten_get_now() - startMs_) * 1e6); }

std::uint32_t WebBackend::WallClockSeconds() const { return std::uint32_t(std::time(nullptr)); }

void WebBackend::TakeEvents(Machine& machine) {
  PageInput& input = ThePageInput();
  if (input.closeRequested) machine.RequestCancel(0);
  while (!input.events.empty()) {
    const PageEvent e = input.events.front();
    input.events.pop_front();
    switch (e.kind) {
      case PageEvent::Kind::Key: machine.TypeKey(KeyStroke{e.ascii, e.scan}); break;
      case PageEvent::Kind::MouseMove: machine.mouse().MoveBy(0, e.dy); break;
      case PageEvent::Kind::MouseButton: machine.mouse().SetButton(e.button, e.down); break;
    }
  }
}

void WebBackend::SleepUntil(Machine& machine, Nanos deadline) {
  const Nanos left = deadline - Now();
  // The browser's timers run in whole milliseconds.
  emscripten_sleep(unsigned(std::max<Nanos>(0, (left + kMs - 1) / kMs)));
  // Read after the sleep, so that YieldWhenBusy measures only the time the program has kept the
  // browser waiting.
  lastYieldAt_ = Now();
  TakeEvents(machine);
}

void WebBackend::YieldWhenBusy(Machine& machine) {
  if (Now() - lastYieldAt_ < kLongestBusy) return;
  Present(machine);
  // Deadline 0 is never ahead of the clock, so this is a turn without a delay.
  SleepUntil(machine, 0);
}

void WebBackend::Present(Machine& machine, bool force) {
  const Nanos now = Now();
  if (!force && now < nextPresentAt_) return;
  const std::uint64_t frame = FrameAt(now);
  const ScreenChange change = force ? ScreenChange::Content : watch_.Compare(machine.vga(), frame);
  if (change == ScreenChange::None) return;
  const double startMs = emscripten_get_now();
  RenderFrame(machine.vga(), frame, image_);
  watch_.Note(machine.vga(), frame);
  FrameToRgba(image_, rgba_);
  klv5_host_present(rgba_.data(), image_.width, image_.height);
  // A blink or the cursor changes no text.
  if (change == ScreenChange::Content) ShareText(machine.vga());
  nextPresentAt_ = NextRetraceStart(now);
  const double ms = emscripten_get_now() - startMs;
  ++stats_.presents;
  stats_.presentMsTotal += ms;
  stats_.presentMsMax = std::max(stats_.presentMsMax, ms);
}

void WebBackend::ShareText(const VgaState& vga) {
  std::string text = TextDump(vga);
  if (text == sharedText_) return;
  sharedText_ = std::move(text);
  klv5_host_screen_text(sharedText_.c_str());
}

void WebBackend::WaitUntil(Machine& machine, Nanos deadline) {
  machine.CheckCancel();
  Present(machine);
  TakeEvents(machine);
  // A deadline already past skips the loop, but the screen and the input have had their turn
  // above.
  while (Now() < deadline) {
    SleepUntil(machine, deadline);
    machine.CheckCancel();
    Present(machine);
  }
}

void WebBackend::PollInput(Machine& machine, bool idle) {
  machine.CheckCancel();
  Present(machine);
  TakeEvents(machine);
  // With a key waiting, the program gets it at once, without a sleep.
  if (machine.KeyPending()) return;
  if (idle) SleepUntil(machine, NextRetraceStart(Now()));
  else YieldWhenBusy(machine);
}

void WebBackend::BeforeMouseQuery(Machine& machine) {
  TakeEvents(machine);
  YieldWhenBusy(machine);
}

void WebBackend::WaitForKey(Machine& machine) {
  machine.CheckCancel();
  TakeEvents(machine);
  while (!machine.KeyPending()) {
    Present(machine);
    // Sleeps one retrace at a time, so that blinking goes on while no key comes.
    SleepUntil(machine, NextRetraceStart(Now()));
    machine.CheckCancel();
  }
}

void WebBackend::SpendTime(Machine& machine, Nanos /*duration*/) { YieldWhenBusy(machine); }

void WebBackend::WriteHost(HostStream stream, std::string_view bytes) {
  klv5_host_write(stream == HostStream::Stdout ? 1 : 2, bytes.data(), int(bytes.size()));
}

void WebBackend::ProgramEnded(Machine& machine, int /*exitCode*/) {
  // The last screen stays on the page, as it stayed on the PC.
  Present(machine, true);
}

std::unique_ptr<AudioOutput> WebBackend::OpenAudioOutput() { return MakeWebAudioOutput(); }

void WebBackend::HoldSharedFolder(Machine& /*machine*/, bool hold) {
  // The other tabs on the issue: the page waits for its turn (the program's stack put aside
  // meanwhile) and brings in what they saved; with `false` it lets the next one in once
  // what this one wrote is kept.
  klv5_host_hold_folder(hold ? 1 : 0);
}

}  // namespace klv5
