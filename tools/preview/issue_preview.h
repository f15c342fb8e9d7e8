// SPDX-License-Identifier: GPL-2.0-or-later
// `klvpack preview SOURCE_DIR`: the sources built into a temporary issue and the reader (a
// child process, klv5) opened on it; each change under SOURCE_DIR builds again and starts
// the reader again, past the intro, in the menu it was in, the bar on the same entry and an
// open article open at the same line. The temporary issue goes on every
// way out: the reader's end, Ctrl+C, SIGTERM, SIGHUP. A klv5.cfg among the sources is the
// temporary issue's sound set-up from the start.
#pragma once

#include <string>
#include <vector>

#include "content/content_file.h"

namespace klv5 {

struct PreviewOptions {
  std::string sourceDir;
  std::string reader;                   // the reader's executable; empty: found (see below)
  std::vector<std::string> readerArgs;  // passed on, --display=... among them
};

// The reader next to the running klvpack, else klv5 on PATH; empty when there is none.
std::string FindReader();

// Returns klvpack's exit code: 0 when the reader ended or the preview was interrupted, 1
// when the first build failed or the reader could not be started.
int RunPreview(const PreviewOptions& options);

// What the reader's trail file says (see its --menu-trail): the entries that opened the
// menus now open (from 0, the outermost first), the entry under the bar, and the line at
// the top of the open article's window (0: none is open).
struct TrailPlace {
  std::vector<int> entries;
  int selected = 0;
  int articleLine = 0;
};
TrailPlace ReadTrailPlace(const std::string& trail);

// The keys that reach, from the top menu, the menu a trail names: Down to each entry, Enter;
// then Down to the entry under the bar, and with `reopenArticle` an Enter that opens its
// article again. At most `room` keys: the deepest menu that fits, the bar and the article
// only when all of the way does (*reopened says whether the article's Enter is among them).
// Empty for the top menu with the bar on its first entry.
std::string KeysForTrail(const std::string& trail, int room = 15, bool reopenArticle = false, bool* reopened = nullptr);

// Whether the trail's article entry opens an article in the content file with this header:
// each entry of its way a submenu of the menu before, the last one an article's.
bool TrailOpensArticle(const TrailPlace& place, const ContentHeader& header);

}  // namespace klv5
