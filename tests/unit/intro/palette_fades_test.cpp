// SPDX-License-Identifier: GPL-2.0-or-later
// The palette fades: the step rule, the delays, and how a waiting key ends the 64-entry fade.
#include "intro/palette_fades.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/virtual_pc.h"
#include "tests/unit/intro/watching_pc.h"

namespace klv5 {
namespace {

using test::VirtualPc;
using test::WatchingPc;

DacEntry EntryOf(const VgaState& vga, int i) {
  const std::size_t at = std::size_t(i) * 3;
  return {vga.dac[at], vga.dac[at + 1], vga.dac[at + 2]};
}

void PutEntry(VgaState& vga, int i, DacEntry e) {
  const std::size_t at = std::size_t(i) * 3;
  vga.dac[at] = e.red;
  vga.dac[at + 1] = e.green;
  vga.dac[at + 2] = e.blue;
}

DacEntry StepsToward(DacEntry from, int n) {  // n steps toward black
  auto down = [n](std::uint8_t v) { return std::uint8_t(std::max(0, int(v) - n)); };
  return {down(from.red), down(from.green), down(from.blue)};
}

TEST(FadeEntryTo, StepsOneUnitAComponentWithADelayAfterEach) {
  WatchingPc pc;
  PutEntry(pc.vga(), 5, {63, 0, 31});
  std::vector<DacEntry> afterStep;
  std::vector<Nanos> at;
  pc.backend().onWait = [&](Machine& m, Nanos) {
    afterStep.push_back(EntryOf(m.vga(), 5));
    at.push_back(m.Now());
  };
  FadeEntryTo(1, 5, {});
  ASSERT_EQ(afterStep.size(), 64u);
  for (int n = 1; n <= 63; ++n) {
    EXPECT_EQ(afterStep[std::size_t(n - 1)], (DacEntry{std::uint8_t(63 - n), 0, std::uint8_t(std::max(31 - n, 0))}))
        << "after step " << n;
    EXPECT_EQ(at[std::size_t(n - 1)], Nanos(n - 1) * kNsPerMs);
  }
  EXPECT_EQ(afterStep[63], (DacEntry{0, 0, 0}));
  EXPECT_EQ(pc.now(), 64 * kNsPerMs);

  // With no delay the 64 steps follow each other at once.
  PutEntry(pc.vga(), 6, {10, 63, 0});
  afterStep.clear();
  FadeEntryTo(0, 6, {});
  EXPECT_TRUE(afterStep.empty());
  EXPECT_EQ(EntryOf(pc.vga(), 6), (DacEntry{0, 0, 0}));
  EXPECT_EQ(pc.now(), 64 * kNsPerMs);
}

TEST(FadeEntryTo, EveryStepReadsTheEntryBackAndWritesIt) {
  // Between the steps the write index and the pixel mask are cleared and, once, the entry is
  // changed behind the fade's back: each step must start from what the DAC holds and write
  // the entry (the write index then stands on the next entry).
  WatchingPc pc;
  PutEntry(pc.vga(), 9, {30, 30, 30});
  int steps = 0, writesSeen = 0;
  pc.backend().onWait = [&](Machine& m, Nanos) {
    ++steps;
    writesSeen += m.vga().dacWriteIndex == 10 && m.vga().pixelMask == 0xFF;
    m.vga().dacWriteIndex = 0;
    m.vga().pixelMask = 0;
    if (steps == 63) PutEntry(m.vga(), 9, {2, 0, 1});
  };
  FadeEntryTo(1, 9, {30, 30, 30});  // toward the colour the entry already has
  EXPECT_EQ(steps, 64);
  EXPECT_EQ(writesSeen, 64);
  EXPECT_EQ(EntryOf(pc.vga(), 9), (DacEntry{3, 1, 2}));  // one step from (2, 0, 1)
}

TEST(FadeDac64To, AKeyAlreadyWaitingStopsItBeforeAnything) {
  VirtualPc pc("wait 60\n");
  pc.machine().TypeKey({'x', 0x2D});
  for (int i = 0; i < 256; ++i) PutEntry(pc.vga(), i, {40, 41, 42});
  pc.vga().pixelMask = 0x0F;
  const auto dac = pc.vga().dac;
  FadeDac64To(10, DacTable64{});
  EXPECT_EQ(pc.vga().dac, dac);
  EXPECT_EQ(pc.vga().pixelMask, 0x0F);  // not even a read of an entry
  EXPECT_EQ(pc.now(), 0);               // no delay
  ASSERT_EQ(pc.machine().keyboard().Count(), 1);
  EXPECT_EQ(pc.machine().keyboard().Peek()->ascii, 'x');
}

TEST(FadeDac64To, WithoutAKeyTheFirst64EntriesReachTheTableIn640Ms) {
  VirtualPc pc("wait 60\n");
  for (int i = 0; i < 256; ++i) PutEntry(pc.vga(), i, {63, std::uint8_t(i % 64), 7});
  DacTable64 table{};
  table[10] = {1, 2, 3};
  FadeDac64To(10, table);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(EntryOf(pc.vga(), i), table[std::size_t(i)]) << i;
  for (int i = 64; i < 256; ++i) EXPECT_EQ(EntryOf(pc.vga(), i), (DacEntry{63, std::uint8_t(i % 64), 7})) << i;
  EXPECT_EQ(pc.now(), 640 * kNsPerMs);
}

TEST(FadeDac64To, AKeyArrivingDuringStepKEndsItAfterThatStep) {
  // The scripted key comes in the middle of step k's delay; the next step's first test sees it.
  for (const int k : {0, 5, 40}) {
    VirtualPc pc("wait " + std::to_string((10 * k + 5) / 1000.0) + "\nkey a\nwait 60\n");
    const DacEntry start{63, 40, 20};
    for (int i = 0; i < 256; ++i) PutEntry(pc.vga(), i, start);
    FadeDac64To(10, DacTable64{});
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(EntryOf(pc.vga(), i), StepsToward(start, k + 1)) << "k " << k << " entry " << i;
    }
    EXPECT_EQ(EntryOf(pc.vga(), 64), start);
    EXPECT_EQ(pc.now(), Nanos(k + 1) * 10 * kNsPerMs) << k;
    ASSERT_EQ(pc.machine().keyboard().Count(), 1) << k;
    EXPECT_EQ(pc.machine().keyboard().Peek()->ascii, 'a');
  }
}

TEST(FadeDac64To, AKeySeenWithinAStepLeavesTheRestOneUnitBehind) {
  struct Case {
    int step, entry;  // the key is first seen by the test before this entry of this step
  };
  for (const Case c : {Case{0, 0}, Case{2, 17}, Case{10, 63}, Case{19, 1}}) {
    WatchingPc pc;
    // Step s makes one poll before its entries and one before each of them.
    const int keyPoll = c.step * 65 + 1 + c.entry;
    pc.backend().onPoll = [&](Machine& m, int poll) {
      if (poll == keyPoll) m.TypeKey({'k', 0x25});
    };
    const DacEntry start{50, 30, 63};
    for (int i = 0; i < 64; ++i) PutEntry(pc.vga(), i, start);
    FadeDac64To(10, DacTable64{});
    for (int i = 0; i < 64; ++i) {
      const int moved = i < c.entry ? c.step + 1 : c.step;
      ASSERT_EQ(EntryOf(pc.vga(), i), StepsToward(start, moved)) << "step " << c.step << " entry " << i;
    }
    EXPECT_EQ(pc.now(), Nanos(c.step + 1) * 10 * kNsPerMs);  // that step's delay still ran
    EXPECT_EQ(pc.backend().polls(), keyPoll + 1);            // no test after the key was seen polls
    EXPECT_EQ(pc.machine().keyboard().Count(), 1);
  }
}

}  // namespace
}  // namespace klv5
