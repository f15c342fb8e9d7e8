// SPDX-License-Identifier: GPL-2.0-or-later
// klvpack's exit codes.
#pragma once

namespace klv5 {

constexpr int kExitSuccess = 0;
constexpr int kExitFailed = 1;  // the work failed: a source, a file, a fault `check` found
constexpr int kExitUsage = 2;   // the command line asked for nothing klvpack can do

}  // namespace klv5
