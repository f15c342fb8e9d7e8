// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/host_cpus.h"

#include <sched.h>

#include <thread>

namespace klv5 {

// Prefers the scheduler's CPU set and falls back to the hardware count, where 0 means unknown and
// becomes 1.
unsigned UsableCpuCount() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return unsigned(n);
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

}  // namespace klv5
