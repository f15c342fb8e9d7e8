// SPDX-License-Identifier: GPL-2.0-or-later
// A built issue described for its maker: the menu tree, pages, articles, tail and music.
#pragma once

#include <string>

#include "tools/issue_files.h"

namespace klv5 {

std::string DescribeIssue(const IssueFiles& issue);

// A label or info line as plain UTF-8 text, as far as the reader prints it (to a NUL, or to a
// colour code cut short): colour codes removed, code page 437 mapped.
std::string PlainText(std::string_view coded);

}  // namespace klv5
