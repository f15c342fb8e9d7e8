// SPDX-License-Identifier: GPL-2.0-or-later
// The PC as the program sees it: memory, BIOS and driver interrupts, ports, the console
// library, the keyboard, the clock and the program's output streams. They act on the one
// machine that is installed for the run.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/dos/dos_files.h"
#include "platform/pc/backend.h"
#include "platform/pc/cpu_regs.h"
#include "platform/pc/program_exit.h"

namespace klv5 {

class Machine;

// The machine the services act on; one at a time (tests install their own).
void InstallMachine(Machine* machine);
Machine& ThePc();

// Segment B800h: text page 0, 80x25 cells of character and attribute (32 KiB in all).
std::uint8_t* TextMemory();
// Segment A000h: the mode 13h frame buffer (64 KiB).
std::uint8_t* VideoMemory();

void VideoInterrupt(CpuRegs& regs);  // INT 10h
void MouseInterrupt(CpuRegs& regs);  // INT 33h
void PortOut(std::uint16_t port, std::uint8_t value);
void PortOut16(std::uint16_t port, std::uint16_t value);
std::uint8_t PortIn(std::uint16_t port);
std::uint16_t ReadFlags();
void WriteFlags(std::uint16_t value);

// Console library.
std::uint8_t& TextAttribute();
void SetTextColour(std::uint8_t colour);
void SetTextBackground(std::uint8_t colour);
void MoveCursor(int x, int y);
void ConsoleWrite(std::string_view text);
void ClearScreen();
void SelectTextMode(std::uint8_t mode);

// Keyboard.
bool KeyWaiting();
std::uint8_t ReadKey();

// Clock.
void WaitVerticalRetrace();
void DelayMs(unsigned ms);
std::uint32_t CurrentTime();
void SeedRandom(std::uint32_t seed);
std::uint16_t NextRandom();

// The console output stream: characters at the cursor that keep the cells' attributes (what
// the program's output streams write on screen, without reaching the host's streams).
void ConsoleStreamWrite(std::string_view text);

// Called, newest first, when the run ends for any reason (the program's own exit, a signal,
// the window's close button), before the backend's last look.
void AtProgramEnd(std::function<void(const ProgramExit&)> hook);

// While one lives, the program has the folder to itself among the runs that share it
// (Backend::HoldSharedFolder): for claiming a file's name and writing the file.
class SharedFolderHold {
 public:
  SharedFolderHold();
  ~SharedFolderHold();
  SharedFolderHold(const SharedFolderHold&) = delete;
  SharedFolderHold& operator=(const SharedFolderHold&) = delete;
};

// The program's standard output and standard error.
void WriteStdout(std::string_view text);
void WriteStderr(std::string_view text);

// A line for the host's standard error only: what the host knows about a failure that the
// program's own message leaves out ("klv5.dat: Permission denied"). The PC's screen never
// shows it; a terminal that is the PC's screen gets it once it has been handed back.
void WriteHostDiagnostic(std::string_view text);

}  // namespace klv5
