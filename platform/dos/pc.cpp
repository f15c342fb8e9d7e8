// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/dos/pc.h"

#include <cassert>
#include <utility>

#include "platform/pc/machine.h"

namespace klv5 {
namespace {
// Passes the program's calls on to the one machine installed for the run, so that program code
// needs no Machine pointer of its own. Every call reaches it through ThePc, which reads this
// shared pointer. InstallMachine has to come before the first call, and the machine must outlive
// the last one, since nothing here owns or deletes it.
Machine* g_machine = nullptr;
}  // namespace

// Replaces the earlier machine without touching it; null leaves none installed, and ThePc then has
// nothing to return.
void InstallMachine(Machine* machine) { g_machine = machine; }

Machine& ThePc() {
  assert(g_machine != nullptr && "no machine installed");
  return *g_machine;
}

std::uint8_t* TextMemory() { return ThePc().vga().textMemory.data(); }
std::uint8_t* VideoMemory() { return ThePc().vga().videoMemory.data(); }
void VideoInterrupt(CpuRegs& regs) { ThePc().VideoInterrupt(regs); }
void MouseInterrupt(CpuRegs& regs) { ThePc().MouseInterrupt(regs); }
void PortOut(std::uint16_t port, std::uint8_t value) { ThePc().PortWrite(port, value); }
void PortOut16(std::uint16_t port, std::uint16_t value) { ThePc().PortWrite16(port, value); }
std::uint8_t PortIn(std::uint16_t port) { return ThePc().PortRead(port); }
std::uint16_t ReadFlags() { return ThePc().ReadFlags(); }
void WriteFlags(std::uint16_t value) { ThePc().WriteFlags(value); }

// Hands out a reference, so the caller can assign to the console's attribute directly.
std::uint8_t& TextAttribute() { return ThePc().console().textAttribute(); }
void SetTextColour(std::uint8_t colour) { ThePc().console().SetTextColour(colour); }
void SetTextBackground(std::uint8_t colour) { ThePc().console().SetTextBackground(colour); }
void MoveCursor(int x, int y) { ThePc().console().MoveCursor(x, y); }
void ConsoleWrite(std::string_view text) { ThePc().console().Write(text); }
void ClearScreen() { ThePc().console().ClearScreen(); }
void SelectTextMode(std::uint8_t mode) { ThePc().console().SelectTextMode(mode); }

bool KeyWaiting() { return ThePc().KeyWaiting(); }
std::uint8_t ReadKey() { return ThePc().ReadKey(); }

void WaitVerticalRetrace() { ThePc().WaitRetrace(); }
void DelayMs(unsigned ms) { ThePc().DelayMs(ms); }
std::uint32_t CurrentTime() { return ThePc().CurrentTime(); }
void SeedRandom(std::uint32_t seed) { ThePc().SeedRandom(seed); }
std::uint16_t NextRandom() { return ThePc().NextRandom(); }

void ConsoleStreamWrite(std::string_view text) { ThePc().console().StreamWrite(text); }
void WriteStdout(std::string_view text) { ThePc().WriteOutput(HostStream::Stdout, text); }
void WriteStderr(std::string_view text) { ThePc().WriteOutput(HostStream::Stderr, text); }
// Goes straight to the backend, past the machine's WriteOutput that the two streams above use.
void WriteHostDiagnostic(std::string_view text) { ThePc().backend().WriteDiagnostic(text); }

void AtProgramEnd(std::function<void(const ProgramExit&)> hook) { ThePc().AddExitHook(std::move(hook)); }

// Constructor and destructor each look the machine up afresh, so the same one must stay installed
// while a hold lives; otherwise the release goes to another machine's backend.
SharedFolderHold::SharedFolderHold() { ThePc().backend().HoldSharedFolder(ThePc(), true); }
SharedFolderHold::~SharedFolderHold() { ThePc().backend().HoldSharedFolder(ThePc(), false); }

}  // namespace klv5
