// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/host_cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace klv5 {
namespace {

// A pool sized on a machine of many cores but run under `taskset -c 0,1` must see two.
TEST(HostCpus, TheCountIsTheCpuSetThisProcessMayUseNotTheMachines) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(UsableCpuCount(), unsigned(CPU_COUNT(&allowed)));

  // Narrowed to one allowed CPU in a thread of its own, so that the test's own mask stays.
  int first = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) first = cpu;
  ASSERT_GE(first, 0);
  unsigned narrowed = 0;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) narrowed = UsableCpuCount();
  }).join();
  EXPECT_EQ(narrowed, 1u);
}

}  // namespace
}  // namespace klv5
