// SPDX-License-Identifier: GPL-2.0-or-later
// The text site's fixed files: its stylesheet (the colour classes are added to it for each
// issue), its search script and the script of an article's view switch.
#pragma once

namespace klv5 {

extern const char kHtmlStyleSheet[];
extern const char kHtmlSearchScript[];
extern const char kHtmlViewScript[];

}  // namespace klv5
