// SPDX-License-Identifier: GPL-2.0-or-later
// Checking a built issue: the content layout and the module image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/inspect/issue_files.h"
#include "tools/inspect/reader_warnings.h"

namespace klv5 {

struct IssueFinding {
  bool error;        // the reader refuses the issue (or cannot play its music); otherwise a warning
  std::string text;  // its place in the built issue, then what
  IssuePlace place{};
  std::string what{};  // the text after its place
};

// What the reader's own check of a module image finds (the layout, the counts, every block
// inside the file), as errors; and, as warnings, the loops it plays clamped to their samples.
std::vector<IssueFinding> ModuleImageFindings(const std::vector<std::uint8_t>& image);

// Everything `klvpack check` reports about an issue, in order: the reader's own checks of the
// content file and the module image, then what it would show otherwise than meant. `klvpack
// build` reports the same of what it builds, at the manifest's lines.
std::vector<IssueFinding> CheckIssue(const IssueFiles& issue);

}  // namespace klv5
