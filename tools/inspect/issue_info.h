// SPDX-License-Identifier: GPL-2.0-or-later
// A built issue described for its maker: the menu tree, pages, articles, tail and music.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/inspect/issue_files.h"

namespace klv5 {

std::string DescribeIssue(const IssueFiles& issue);

// A module image in one line: its type, channels, instruments, patterns, positions and song
// name (at least 105 bytes; shorter ones are said to be too short).
std::string DescribeModuleImage(const std::vector<std::uint8_t>& image);

// A label or info line as plain UTF-8 text, as far as the reader prints it (to a NUL, or to a
// colour code cut short): colour codes removed, code page 437 mapped.
std::string PlainText(std::string_view coded);

}  // namespace klv5
