// SPDX-License-Identifier: GPL-2.0-or-later
// The way to the open menu, for a host program that restarts the reader where it was: when a
// file is named, each menu opened or left rewrites it with one line, the entries (counted
// from 0) that opened the menus now open, outermost first; an empty line at the top menu.
#pragma once

#include <string>

namespace klv5 {

// No file (the default): nothing is written.
void SetMenuTrailFile(std::string path);

// Entry `entry` of the current menu opened a menu, and that menu was left again.
void MenuTrailEnter(int entry);
void MenuTrailLeave();

}  // namespace klv5
