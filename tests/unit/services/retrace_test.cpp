// SPDX-License-Identifier: GPL-2.0-or-later
// Waiting for retraces.
#include <gtest/gtest.h>

#include "services/retrace.h"
#include "tests/support/virtual_pc.h"

namespace klv5 {
namespace {

using test::VirtualPc;

// Measures the retrace waits on the virtual clock, where whole frames can be compared exactly: ten
// frames, then one more, while 0 and -3 take no time.
TEST(Retrace, WaitRetracesCountsFramesAndIgnoresNonPositiveCounts) {
  VirtualPc pc;
  WaitRetraces(0);
  WaitRetraces(-3);
  EXPECT_EQ(pc.now(), 0);
  WaitRetraces(10);
  EXPECT_EQ(pc.now(), 10 * kFrameNs);
  WaitRetrace();
  EXPECT_EQ(pc.now(), 11 * kFrameNs);
}

}  // namespace
}  // namespace klv5
