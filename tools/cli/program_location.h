// SPDX-License-Identifier: GPL-2.0-or-later
// Where the running program is: whether it is the one its build made, in the build tree, or
// an installed copy, which must look for its files only where it is installed.
#pragma once

#include <string>

namespace klv5 {

// Whether the running program's executable lies in the folder `dir` (both with links
// resolved). False when either cannot be found.
bool ProgramRunsFrom(const std::string& dir);

}  // namespace klv5
