// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's frame period in seconds, for the waits of headless scripts.
#pragma once

#include "platform/pc/retrace_clock.h"

namespace klv5::test {

inline constexpr double kFrameSeconds = double(kFrameNs) / 1e9;

}  // namespace klv5::test
