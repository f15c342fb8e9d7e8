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
// A PNG draws cells `dots` (8 or 9) pixels wide.
bool ExportCells(const std::vector<std::uint8_t>& cells, ExportFormat format, const std::string& title,
                 const std::string& path, std::string* error, int dots = 9);

// Every page and every article of the issue into OUTPUT_DIR, named as the manifest named
// them where the content file keeps the names (else page1 ... page9, article00 ...); as PNG
// the intro's picture and logo too (intro-picture.png, intro-logo.png). The names written
// go to *written.
bool ExportIssue(const IssueFiles& issue, const std::string& outputDir, ExportFormat format,
                 std::vector<std::string>* written, std::string* error, int dots = 9);

}  // namespace klv5
