// SPDX-License-Identifier: GPL-2.0-or-later
// The retrace clock: the status bits through a frame.
#include <gtest/gtest.h>

#include "platform/pc/retrace_clock.h"

namespace klv5 {
namespace {

TEST(RetraceClock, StatusBitsFollowTheFrame) {
  EXPECT_EQ(InputStatusAt(0) & 0x08, 0x08);
  EXPECT_EQ(InputStatusAt(kRetraceNs - 1) & 0x08, 0x08);
  EXPECT_EQ(InputStatusAt(kRetraceNs) & 0x08, 0);
  EXPECT_EQ(InputStatusAt(kFrameNs / 2) & 0x08, 0);
  EXPECT_EQ(InputStatusAt(kFrameNs) & 0x08, 0x08);
  EXPECT_EQ(NextRetraceStart(0), kFrameNs);
  EXPECT_EQ(NextRetraceStart(kFrameNs - 1), kFrameNs);
  EXPECT_EQ(NextRetraceStart(kFrameNs), 2 * kFrameNs);
  EXPECT_NEAR(1e9 / double(kFrameNs), 70.087, 0.001);
}

}  // namespace
}  // namespace klv5
