// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC: an 80386 (or 80286) with a VGA, a BIOS keyboard buffer, a mouse driver
// or none, a 70 Hz display clock and a console library. The program reaches it through the
// services in platform/pc.h; a backend shows it and feeds it input and time.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/pc/backend.h"
#include "platform/pc/console.h"
#include "platform/pc/cpu_regs.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/program_exit.h"
#include "platform/pc/retrace_clock.h"
#include "platform/pc/screen_watch.h"
#include "platform/pc/vga_state.h"

namespace klv5 {

enum class CpuModel { i286, i386 };

struct MachineConfig {
  MouseKind mouse = MouseKind::TwoButtons;
  CpuModel cpu = CpuModel::i386;
};

class Machine {
 public:
  Machine(Backend& backend, MachineConfig config = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  VgaState& vga() { return vga_; }
  const VgaState& vga() const { return vga_; }
  Console& console() { return console_; }
  KeyboardBuffer& keyboard() { return keyboard_; }
  MouseDriver& mouse() { return mouse_; }
  Backend& backend() { return backend_; }
  const MachineConfig& config() const { return config_; }

  // --- Time -------------------------------------------------------------------------
  Nanos Now() const { return backend_.Now(); }
  std::uint64_t Frame() const { return FrameAt(Now()); }
  void WaitUntil(Nanos deadline);
  // Returns at the start of the next vertical retrace; one in progress is let finish first.
  void WaitRetrace();
  void DelayMs(unsigned ms);
  std::uint32_t CurrentTime() const { return backend_.WallClockSeconds(); }

  // --- Keyboard (as a DOS console library reads it) -----------------------------------
  // A key is waiting; it stays waiting. Finding none lets the backend take input, and a
  // program that polls without doing anything in between sleeps until the next retrace.
  bool KeyWaiting();
  // The next key, waiting for one: its character, or 0 and then (at the next call) the scan
  // code of an extended key.
  std::uint8_t ReadKey();
  bool KeyPending() const { return pendingScan_ != 0 || !keyboard_.Empty(); }

  // --- Hardware --------------------------------------------------------------------
  void PortWrite(std::uint16_t port, std::uint8_t value);
  void PortWrite16(std::uint16_t port, std::uint16_t value);
  std::uint8_t PortRead(std::uint16_t port);
  void VideoInterrupt(CpuRegs& regs);  // INT 10h
  void MouseInterrupt(CpuRegs& regs);  // INT 33h
  // The FLAGS register as PUSHF/POPF see it in real mode: an 80286 keeps bits 12-15 at 0,
  // an 80386 lets bits 12-14 be set.
  std::uint16_t ReadFlags() const { return flags_; }
  void WriteFlags(std::uint16_t value);

  // --- Program output -----------------------------------------------------------------
  // Standard output or error: shown at the cursor through the console output stream, and
  // handed to the backend for the host's own stream.
  void WriteOutput(HostStream stream, std::string_view text);
  // Whether the host's standard output got text whose last line has no line end yet.
  bool HostOutputLineOpen() const { return hostOutputLineOpen_; }

  // --- Random numbers: state = state * 22695477 + 1, result bits 16..30 ------------
  void SeedRandom(std::uint32_t seed) { randomState_ = seed; }
  std::uint16_t NextRandom() {
    randomState_ = randomState_ * 22695477u + 1u;
    return std::uint16_t((randomState_ >> 16) & 0x7FFF);
  }

  // --- Ending a run -------------------------------------------------------------------
  // Asks the run to end in order at the next wait or poll (the window's close button).
  void RequestCancel(int exitCode);
  // Throws the pending cancel or signal, if any. Called at every wait and poll.
  void CheckCancel();
  // Called, newest first, when the run ends for any reason, before the backend's last look.
  void AddExitHook(std::function<void(const ProgramExit&)> hook) { exitHooks_.push_back(std::move(hook)); }
  void RunExitHooks(const ProgramExit& exit);

  // Host input, from the backends.
  void TypeKey(KeyStroke key);

 private:
  // The program did something that tells a busy loop from an idle one even where the screen
  // shows no change: a port write or DAC read, an interrupt, a key read, a wait, output.
  void NoteActivity() { ++activity_; }
  // Whether the program has done nothing since its last look for a key: no activity, no
  // call of the console's screen services, no change to the screen.
  bool PollIsIdle();

  Backend& backend_;
  MachineConfig config_;
  VgaState vga_;
  Console console_;
  KeyboardBuffer keyboard_;
  MouseDriver mouse_;
  std::uint8_t pendingScan_ = 0;
  std::uint16_t flags_ = 0x0002;
  std::uint32_t randomState_ = 1;

  // Idle detection for KeyWaiting.
  std::uint64_t activity_ = 0;
  std::uint64_t activityAtLastPoll_ = ~std::uint64_t(0);
  ScreenWatch screenAtLastPoll_;
  int busyPolls_ = 0;

  int cancelCode_ = -1;
  bool hostOutputLineOpen_ = false;
  bool ending_ = false;
  std::vector<std::function<void(const ProgramExit&)>> exitHooks_;
};

}  // namespace klv5
