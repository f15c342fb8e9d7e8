// SPDX-License-Identifier: GPL-2.0-or-later
// The directory a run works in: the issue's, as DOS programs found their files in the
// current directory.
#pragma once

#include <string>

namespace klv5 {

// Makes `dir` the current directory; false with the system's reason in *why.
bool EnterIssueDirectory(const std::string& dir, std::string* why);

}  // namespace klv5
