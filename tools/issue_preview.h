// SPDX-License-Identifier: GPL-2.0-or-later
// `klvpack preview SOURCE_DIR`: the sources built into a temporary issue and the reader (a
// child process, klv5) opened on it; each change under SOURCE_DIR builds again and starts
// the reader again, past the intro, in the menu it was in. The temporary issue goes on every
// way out: the reader's end, Ctrl+C, SIGTERM, SIGHUP. A klv5.cfg among the sources is the
// temporary issue's sound set-up from the start.
#pragma once

#include <string>
#include <vector>

namespace klv5 {

struct PreviewOptions {
  std::string sourceDir;
  std::string reader;                  // the reader's executable; empty: found (see below)
  std::vector<std::string> readerArgs;  // passed on, --display=... among them
};

// The reader next to the running klvpack, else klv5 on PATH; empty when there is none.
std::string FindReader();

// Returns klvpack's exit code: 0 when the reader ended or the preview was interrupted, 1
// when the first build failed or the reader could not be started.
int RunPreview(const PreviewOptions& options);

// The keys that reach, from the top menu, the menu a trail line names (entries from 0, the
// outermost first): Down to each entry, Enter. At most `room` keys: the deepest menu that
// fits. Empty for the top menu.
std::string KeysForTrail(const std::string& trail, int room = 15);

}  // namespace klv5
