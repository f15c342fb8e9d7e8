// SPDX-License-Identifier: GPL-2.0-or-later
// What `klvpack build` made, told to its maker when it is done.
#pragma once

#include <cstddef>
#include <string>

#include "tools/assemble/issue_build.h"

namespace klv5 {

// Two lines: the menus, pages, articles and music of the issue written to `outputDir`, then
// the sizes of klv5.dat (`packedSize`) and klv5.s3m and the number of warnings.
std::string BuildSummary(const BuiltIssue& issue, const std::string& outputDir, std::size_t packedSize);

}  // namespace klv5
