// SPDX-License-Identifier: GPL-2.0-or-later
// How many CPUs this process may run on: the CPU set the scheduler allows it (taskset, a
// container's cpuset), not the machine's count. Worker pools are sized from it.
#pragma once

namespace klv5 {

// At least 1.
unsigned UsableCpuCount();

}  // namespace klv5
