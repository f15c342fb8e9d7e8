// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc/machine.h"

#include "platform/host/host_signals.h"
#include "platform/pc/vga_ports.h"
#include "platform/pc/video_bios.h"

namespace klv5 {
namespace {

// A program that polls the keyboard this often in a row without ever waiting is spinning;
// it is made to sleep a frame as an idle one would, so that time passes.
constexpr int kMaxBusyPolls = 10000;

}  // namespace

void ExitProgram(int code) { throw ProgramExit{code, ExitKind::Program}; }

Machine::Machine(Backend& backend, MachineConfig config)
    : backend_(backend), config_(config), console_(vga_), mouse_(config.mouse) {
  SetVideoMode(vga_, 0x03);
  WriteFlags(0x0002);
}

void Machine::WaitUntil(Nanos deadline) {
  CheckCancel();
  NoteActivity();
  mouse_.ForgetSeenPresses();
  busyPolls_ = 0;
  if (deadline > Now()) backend_.WaitUntil(*this, deadline);
  CheckCancel();
}

void Machine::WaitRetrace() { WaitUntil(NextRetraceStart(Now())); }

void Machine::DelayMs(unsigned ms) {
  if (ms == 0) return;
  WaitUntil(Now() + Nanos(ms) * kNsPerMs);
}

bool Machine::PollIsIdle() {
  const std::uint64_t activity = activity_ + console_.screenCalls();
  bool idle = false;
  if (activity != activityAtLastPoll_) {
    activityAtLastPoll_ = activity;
    screenAtLastPoll_.Forget();  // compared again from the next poll on
  } else {
    // A blink or cursor phase that moves on is none of the program's doing.
    const std::uint64_t frame = Frame();
    if (screenAtLastPoll_.Compare(vga_, frame) == ScreenChange::Content) {
      screenAtLastPoll_.Note(vga_, frame);
    } else {
      idle = true;
    }
  }
  if (idle) {
    busyPolls_ = 0;
  } else if (++busyPolls_ >= kMaxBusyPolls) {
    busyPolls_ = 0;
    idle = true;
  }
  return idle;
}

bool Machine::KeyWaiting() {
  CheckCancel();
  mouse_.ForgetSeenPresses();
  if (KeyPending()) return true;
  backend_.PollInput(*this, PollIsIdle());
  CheckCancel();
  return KeyPending();
}

std::uint8_t Machine::ReadKey() {
  CheckCancel();
  mouse_.ForgetSeenPresses();
  if (pendingScan_ != 0) {
    const std::uint8_t s = pendingScan_;
    pendingScan_ = 0;
    return s;
  }
  while (keyboard_.Empty()) {
    backend_.WaitForKey(*this);
    CheckCancel();
  }
  NoteActivity();
  const KeyStroke key = *keyboard_.Pop();
  if (key.ascii == 0) pendingScan_ = key.scan;
  return key.ascii;
}

void Machine::PortWrite(std::uint16_t port, std::uint8_t value) {
  NoteActivity();
  VgaPortWrite(vga_, port, value);
}

void Machine::PortWrite16(std::uint16_t port, std::uint16_t value) {
  NoteActivity();
  VgaPortWrite16(vga_, port, value);
}

std::uint8_t Machine::PortRead(std::uint16_t port) {
  if (port == 0x3DA) {
    // A port read takes about a microsecond on the ISA bus; charging it lets a loop that
    // watches the retrace bit see time pass on a virtual clock.
    backend_.SpendTime(*this, 1000);
    return VgaPortRead(vga_, port, InputStatusAt(Now()));
  }
  NoteActivity();  // DAC reads move its index
  return VgaPortRead(vga_, port, 0);
}

void Machine::VideoInterrupt(CpuRegs& regs) {
  NoteActivity();
  VideoBiosInterrupt(vga_, regs);
}

void Machine::MouseInterrupt(CpuRegs& regs) {
  CheckCancel();
  backend_.BeforeMouseQuery(*this);
  mouse_.Interrupt(regs, vga_.mode <= 0x03);
}

void Machine::WriteFlags(std::uint16_t value) {
  const std::uint16_t writable = config_.cpu == CpuModel::i286 ? 0x0FD5 : 0x7FD5;
  flags_ = std::uint16_t((value & writable) | 0x0002);
}

void Machine::WriteOutput(HostStream stream, std::string_view text) {
  NoteActivity();
  console_.StreamWrite(text);
  backend_.WriteHost(stream, text);
  if (stream == HostStream::Stdout && !text.empty()) hostOutputLineOpen_ = text.back() != '\n';
}

void Machine::RequestCancel(int exitCode) {
  if (cancelCode_ < 0) cancelCode_ = exitCode;
}

void Machine::CheckCancel() {
  if (ending_) return;
  if (const int sig = PendingTerminationSignal(); sig != 0) {
    ending_ = true;
    throw ProgramExit{128 + sig, ExitKind::Cancelled};
  }
  if (cancelCode_ >= 0) {
    ending_ = true;
    throw ProgramExit{cancelCode_, ExitKind::Cancelled};
  }
}

void Machine::RunExitHooks(const ProgramExit& exit) {
  ending_ = true;
  while (!exitHooks_.empty()) {
    auto hook = std::move(exitHooks_.back());
    exitHooks_.pop_back();
    try {
      hook(exit);
    } catch (const ProgramExit&) {
      // A hook that tries to end the run again changes nothing: it is ending already.
    }
  }
}

void Machine::TypeKey(KeyStroke key) { keyboard_.Push(key); }

}  // namespace klv5
