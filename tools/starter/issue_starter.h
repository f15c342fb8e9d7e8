// SPDX-License-Identifier: GPL-2.0-or-later
// `klvpack new DIR`: a small issue to start from. A manifest with two menus, pages and
// articles as UTF-8 text and as ANSI art, and a font, intro pictures and music made by the
// starter's own code, so that every file is free to change.
#pragma once

#include <string>
#include <vector>

namespace klv5 {

// Writes the starter issue into DIR, which must not exist or be empty. `written` gets each
// file's path. False with the reason in *error.
bool WriteStarterIssue(const std::string& dir, std::vector<std::string>* written, std::string* error);

}  // namespace klv5
