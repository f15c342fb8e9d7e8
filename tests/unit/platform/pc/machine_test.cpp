// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated machine through the program's services: its clock, its CPU, the end of a run,
// and the scripts that drive it in tests.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/pc/video_bios.h"
#include "tests/support/virtual_pc.h"

namespace klv5 {
namespace {

using test::VirtualPc;

// A test whose script has a fault is not a test of an empty script.
TEST(VirtualPcScript, AScriptThatDoesNotParseFailsTheTest) {
  EXPECT_NONFATAL_FAILURE({ VirtualPc pc("wait 1\nkey NoSuchKey\n"); }, "the script does not parse: 2: ");
  EXPECT_NONFATAL_FAILURE({ VirtualPc pc("jump 3\n"); }, "the script does not parse: 1: ");
}

TEST(Clock, WaitRetraceDuringARetraceReturnsAtTheNextOne) {
  VirtualPc pc;
  pc.machine().WaitUntil(3 * kFrameNs + 10000);  // 10 us into a retrace
  ASSERT_TRUE(InRetrace(pc.now()));
  WaitVerticalRetrace();
  EXPECT_EQ(pc.now(), 4 * kFrameNs);
  WaitVerticalRetrace();  // called right at a retrace's start: the next one
  EXPECT_EQ(pc.now(), 5 * kFrameNs);
  pc.machine().WaitUntil(5 * kFrameNs + kFrameNs / 2);  // between retraces
  WaitVerticalRetrace();
  EXPECT_EQ(pc.now(), 6 * kFrameNs);
}

TEST(Clock, DelayAndPortStatus) {
  VirtualPc pc;
  DelayMs(16);
  EXPECT_EQ(pc.now(), 16 * kNsPerMs);
  DelayMs(0);
  EXPECT_EQ(pc.now(), 16 * kNsPerMs);
  // Watching the retrace bit by hand sees it come and go as virtual time passes.
  int reads = 0;
  while (PortIn(0x3DA) & 0x08) ++reads;
  while (!(PortIn(0x3DA) & 0x08)) ++reads;
  EXPECT_EQ(pc.now() % kFrameNs < 1000, true);
  EXPECT_GT(reads, 1000);
}

TEST(Clock, HeadlessWallClockAndRandomGenerator) {
  VirtualPc pc;
  EXPECT_EQ(CurrentTime(), kHeadlessEpoch);
  pc.machine().WaitUntil(2 * kNsPerSecond + 5);
  EXPECT_EQ(CurrentTime(), kHeadlessEpoch + 2);
  SeedRandom(1);
  // state = 1 * 22695477 + 1 = 22695478 = 0x015A4E36: bits 16..30 are 0x015A.
  EXPECT_EQ(NextRandom(), 0x015A);
  SeedRandom(0);
  EXPECT_EQ(NextRandom(), 0);  // state 1
  EXPECT_EQ(NextRandom(), 0x015A);
}

TEST(Clock, IdlePollSleepsAFrameButABusyOneDoesNot) {
  VirtualPc pc("wait 10\n");
  KeyWaiting();
  KeyWaiting();  // the screen is compared from now on
  const Nanos before = pc.now();
  EXPECT_FALSE(KeyWaiting());  // nothing changed since the last look: idle
  EXPECT_EQ(pc.now(), NextRetraceStart(before));
  const Nanos idleAt = pc.now();
  for (int i = 0; i < 100; ++i) {
    TextMemory()[0] = std::uint8_t(i);  // a program at work between its looks
    KeyWaiting();
  }
  EXPECT_LT(pc.now(), idleAt + 3 * kFrameNs);
}

TEST(Clock, TheIdleCheckSeesTheProgramsWorkByItself) {
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::function<void(int)> work;  // done before look number i
    bool idle;
  };
  const auto graphics = [] {
    CpuRegs regs{};
    regs.ax = 0x0013;
    VideoInterrupt(regs);
  };
  const Case cases[] = {
      {"nothing", [] {}, [](int) {}, true},
      {"a cell of text page 0", [] {}, [](int i) { TextMemory()[1998] = std::uint8_t(i + 1); }, false},
      {"a cell of the 50-line screen below page 0",
       [] {
         const std::vector<std::uint8_t> font(256 * 8, 0x18);
         LoadUserFont(ThePc().vga(), font.data(), 8, 0, 256, 0);  // 8-line cells: 50 rows
       },
       [](int i) { TextMemory()[45 * 160] = std::uint8_t(i + 1); }, false},
      {"a pixel in mode 13h", graphics, [](int i) { VideoMemory()[63999] = std::uint8_t(i + 1); }, false},
      {"text memory in mode 13h", graphics, [](int i) { TextMemory()[0] = std::uint8_t(i + 1); }, true},
      {"the cursor put where it stands", [] {}, [](int) { MoveCursor(5, 5); }, false},
      {"a DAC entry written again with its value", [] {},
       [](int) {
         PortOut(0x3C8, 1);
         for (int c = 0; c < 3; ++c) PortOut(0x3C9, ThePc().vga().dac[3 + std::size_t(c)]);
       },
       false},
      {"a blinking cell through its phases",
       [] {
         CpuRegs regs{};
         regs.ax = 0x0100;
         regs.cx = 0x2607;  // no cursor
         VideoInterrupt(regs);
         TextMemory()[1] = 0x8F;
       },
       [](int) {}, true},
      {"the cursor through its phases", [] { MoveCursor(1, 1); }, [](int) {}, true},
  };
  for (const Case& c : cases) {
    VirtualPc pc("wait 10\n");
    c.setup();
    KeyWaiting();
    KeyWaiting();  // the screen is compared from now on
    int idlePolls = 0;
    constexpr int kPolls = 40;  // past two blink and five cursor phases
    for (int i = 0; i < kPolls; ++i) {
      c.work(i);
      const Nanos before = pc.now();
      KeyWaiting();
      if (pc.now() == NextRetraceStart(before)) ++idlePolls;
    }
    EXPECT_EQ(idlePolls, c.idle ? kPolls : 0) << c.what;
  }
}

TEST(Cpu, FlagsTestTellsThe386FromThe286) {
  for (CpuModel model : {CpuModel::i286, CpuModel::i386}) {
    VirtualPc pc("", MachineConfig{MouseKind::TwoButtons, model});
    WriteFlags(ReadFlags() | 0xF000);
    const bool highBits = (ReadFlags() & 0xF000) != 0;
    EXPECT_EQ(highBits, model == CpuModel::i386);
  }
}

TEST(Ending, CancelEndsTheRunAtTheNextWaitAndOnlyOnce) {
  VirtualPc pc;
  pc.machine().RequestCancel(0);
  try {
    DelayMs(5);
    FAIL() << "the wait should have ended the run";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.kind, ExitKind::Cancelled);
  }
  int hooks = 0;
  pc.machine().AddExitHook([&](const ProgramExit&) {
    ++hooks;
    DelayMs(1);
  });
  pc.machine().AddExitHook([&](const ProgramExit& e) { hooks += 10 * (e.kind == ExitKind::Cancelled); });
  pc.machine().RunExitHooks(ProgramExit{0, ExitKind::Cancelled});
  EXPECT_EQ(hooks, 11);  // both ran, newest first, and the wait in one did not end it again
}

}  // namespace
}  // namespace klv5
