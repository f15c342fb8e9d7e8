// SPDX-License-Identifier: GPL-2.0-or-later
// Pages and articles out of an issue: PNG (what the reader shows), ANSI art with a SAUCE
// record, or UTF-8 text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/issue_files.h"

namespace klv5 {

enum class ExportFormat { Png, Ans, Txt };

// Rows of 80 cells (160 bytes each) in one format, to `path` (its extension is the caller's).
bool ExportCells(const std::vector<std::uint8_t>& cells, ExportFormat format, const std::string& title,
                 const std::string& path, std::string* error);

// Every page (page1 ... page9) and every article (article00 ...) of the issue into
// OUTPUT_DIR; the names written go to *written.
bool ExportIssue(const IssueFiles& issue, const std::string& outputDir, ExportFormat format,
                 std::vector<std::string>* written, std::string* error);

}  // namespace klv5
