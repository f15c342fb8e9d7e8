// SPDX-License-Identifier: GPL-2.0-or-later
// The way to the open menu, for a host program that restarts the reader where it was: when a
// file is named, each menu opened or left rewrites it with one line, the entries (counted
// from 0) that opened the menus now open, outermost first; an empty line at the top menu.
// While the bar stands on another entry than the first, or an article is open, a second
// line "selected N" names the entry under the bar (from 0), and while an article is open a
// third, "article L", the line at the top of its window (from 1).
#pragma once

#include <functional>
#include <string>

namespace klv5 {

// Puts the trail's text where the host program reads it (the launcher gives one that rewrites
// a file whole).
using MenuTrailWriter = std::function<void(const std::string& text)>;

// No writer (the default): the trail is kept nowhere.
void SetMenuTrailWriter(MenuTrailWriter write);

// Entry `entry` of the current menu opened a menu, and that menu was left again.
void MenuTrailEnter(int entry);
void MenuTrailLeave();

// The bar moved to entry `entry` (from 0) of the current menu.
void MenuTrailSelect(int entry);
// The open article shows line `line` (from 1) at the top of its window; 0: it was closed.
void MenuTrailArticle(int line);

// The line (from 1) that the next article opened shows at the top of its window, as far as
// the article goes, for a restart where the reader was; 0 (the default): its first. Taking
// it makes it 0 again.
void SetArticleStartLine(int line);
int TakeArticleStartLine();

}  // namespace klv5
