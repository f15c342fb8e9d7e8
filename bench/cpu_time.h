// SPDX-License-Identifier: GPL-2.0-or-later
// The CPU time this process has used so far, in user and system mode together.
#pragma once

#include <sys/resource.h>

namespace klv5::bench {

inline double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace klv5::bench
