// SPDX-License-Identifier: GPL-2.0-or-later
// Any built issue back into sources that `klvpack build` turns into the same content file
// and module image: issue.toml, one ANSI art file a page and an article, the Ansi/2 font as
// PSF, the intro pictures as PNG, the tracker module, the loading screen when the issue's
// reader carries one, and a content patch for the bytes those cannot express.
#pragma once

#include <string>
#include <vector>

#include "tools/inspect/issue_files.h"

namespace klv5 {

// Writes the sources into OUTPUT_DIR, builds them back and checks that the content file and
// the module image come out as they are in `issue`; `issueDir` is searched for a reader
// carrying a loading screen. The files written go to *written, notes for the maker to
// *notes.
bool ExportSourceTree(const IssueFiles& issue, const std::string& issueDir, const std::string& outputDir,
                      std::vector<std::string>* written, std::vector<std::string>* notes, std::string* error);

}  // namespace klv5
