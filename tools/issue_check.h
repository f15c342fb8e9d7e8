// SPDX-License-Identifier: GPL-2.0-or-later
// Checking a built issue: the content layout and the module image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/issue_files.h"

namespace klv5 {

struct IssueFinding {
  bool error;  // the reader refuses the issue (or cannot play its music); otherwise a warning
  std::string text;
};

// What the reader's own check of a module image finds (the layout, the counts, every block
// inside the file), as errors; and, as warnings, the loops it plays clamped to their samples.
std::vector<IssueFinding> ModuleImageFindings(const std::vector<std::uint8_t>& image);

// Everything `klvpack check` reports about an issue, in order.
std::vector<IssueFinding> CheckIssue(const IssueFiles& issue);

}  // namespace klv5
