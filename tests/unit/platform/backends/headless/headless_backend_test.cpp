// SPDX-License-Identifier: GPL-2.0-or-later
// A script's `until`: the actions after it wait for the screen's text, whichever way the
// program waits, and the run ends at the ceiling when the text never comes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/pc.h"
#include "platform/pc/program_exit.h"
#include "tests/support/virtual_pc.h"

namespace klv5 {
namespace {

// Puts `text` on the screen's second row, from its first column.
void Show(const char* text) {
  for (std::size_t i = 0; i < std::strlen(text); ++i) TextMemory()[160 + 2 * i] = std::uint8_t(text[i]);
}

// Polls as a program at idle does until a key comes or `limit` has passed; the key's time.
Nanos PollForKey(test::VirtualPc& pc, Nanos limit) {
  while (!KeyWaiting() && pc.now() < limit) {}
  return KeyWaiting() ? pc.now() : -1;
}

TEST(HeadlessWatch, TheActionsAfterAnUntilCountFromWhenItsTextShows) {
  struct Case {
    const char* what;
    Nanos shownAt;  // when the program shows the text
    Nanos keyAt;    // when the key after `wait 0.5` comes
  };
  for (const Case& c : {Case{"shown before the until begins", 0, 1500 * kNsPerMs},
                        Case{"shown while it watches", 3 * kNsPerSecond, 3500 * kNsPerMs}}) {
    test::VirtualPc pc("wait 1\nuntil READY\nwait 0.5\nkey a\nwait 10\n");
    if (c.shownAt == 0) Show("READY");
    while (pc.now() < c.shownAt) { EXPECT_FALSE(KeyWaiting()) << c.what; }
    Show("-READY-");
    const Nanos seenAt = pc.now();
    const Nanos keyAt = PollForKey(pc, 20 * kNsPerSecond);
    // The retrace polls land the key within a frame of its time, never before it.
    EXPECT_GE(keyAt, c.keyAt) << c.what;
    EXPECT_LT(keyAt, std::max(c.keyAt, seenAt + 500 * kNsPerMs) + kFrameNs) << c.what;
    EXPECT_EQ(ReadKey(), 'a') << c.what;
  }
}

TEST(HeadlessWatch, TheRunEndsAtTheCeilingWhenTheTextNeverShows) {
  struct Case {
    const char* what;
    bool blocking;  // the program waits for a key instead of polling
  };
  for (const Case& c : {Case{"polling", false}, Case{"waiting for a key", true}}) {
    test::VirtualPc pc("wait 1\nceiling 2\nuntil READY\nkey a\n");
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    pc.backend().SetHostStreams(stdout, err);
    Show("READ");
    int code = -1;
    try {
      if (c.blocking) ReadKey();
      else PollForKey(pc, 60 * kNsPerSecond);
    } catch (const ProgramExit& e) { code = e.code; }
    EXPECT_EQ(code, 3) << c.what;
    EXPECT_EQ(pc.now(), 3 * kNsPerSecond) << c.what;
    EXPECT_FALSE(pc.machine().KeyPending()) << c.what;
    std::rewind(err);
    char line[200] = {};
    ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
    EXPECT_STREQ(line, "headless: line 3: the screen did not show 'READY' within 2 s\n");
    std::fclose(err);
  }
}

TEST(HeadlessWatch, AScreenStillBeingDrawnDoesNotMeetIt) {
  test::VirtualPc pc("until READY\nkey a\nwait 10\n");
  Show("READY");
  // The program waits for the retraces of a wipe, not for input: the key stays back.
  for (int frame = 1; frame <= 70; ++frame) pc.machine().WaitUntil(frame * kFrameNs);
  EXPECT_FALSE(pc.machine().KeyPending());
  const Nanos keyAt = PollForKey(pc, 20 * kNsPerSecond);
  EXPECT_GE(keyAt, 70 * kFrameNs);
  EXPECT_LT(keyAt, 72 * kFrameNs);
}

TEST(HeadlessWatch, AKeyWaitEndsWhenTheTextIsThere) {
  test::VirtualPc pc("wait 2\nuntil READY\nkey a\n");
  Show("READY");
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(pc.now(), 2 * kNsPerSecond);
}

}  // namespace
}  // namespace klv5
