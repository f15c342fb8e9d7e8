// SPDX-License-Identifier: GPL-2.0-or-later
// What the web page is told of the issue it was exported with, written into its index.html:
// the info lines of the menus' entries (the reader shows them only inside an article, and the
// page's text version of the screen says them when the bar comes onto the entry) and where
// the text edition of the issue is, when the export wrote one beside the site. The page reads
// them from a JSON element of its own, and takes them only for the issue beside it.
#pragma once

#include <string>

#include "tools/formats/source_limits.h"
#include "tools/inspect/issue_files.h"

namespace klv5 {

// The folder of the site that holds the text edition, when the export writes one.
inline constexpr char kTextEditionFolder[] = "text";

// The most the web edition's page may hold.
inline constexpr SizeLimit kWebPageLimit{16 * kMiB, "the web edition's page"};

// The element of the page that holds the notes: the opening tag, then the JSON, then
// </script>.
inline constexpr char kPageNotesTag[] = "<script type=\"application/json\" id=\"issue-notes\">";

// The notes as JSON: {"entries": [{"label": ..., "info": [line, line]}...], "textEdition":
// "text/index.html"} (textEdition only with `textEdition`). An entry is listed once for each
// menu it stands in that the reader can reach, with its label under the bar as plain text
// (the page takes the marker off, as it does on the screen), and only when it has an info
// line.
std::string WebPageNotes(const IssueFiles& issue, bool textEdition);

// The page with the notes in its notes element in place of what it held; false (and the page
// as it was) when the page has no such element.
bool PutNotesIntoPage(std::string& page, const std::string& notes);

}  // namespace klv5
