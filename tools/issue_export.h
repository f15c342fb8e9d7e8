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
// A PNG draws cells `dots` (8 or 9) pixels wide; with `ansi2Font` (256 glyphs of 16 bytes) it
// draws them as the framed pager's Ansi/2 style does: 8 dots wide in that font, attribute bit
// 7 a bright background.
bool ExportCells(const std::vector<std::uint8_t>& cells, ExportFormat format, const std::string& title,
                 const std::string& path, std::string* error, int dots = 9,
                 const std::uint8_t* ansi2Font = nullptr);

// Every page and every article of the issue into OUTPUT_DIR, named as the manifest named
// them where the content file keeps the names (else page1 ... page9, article00 ...); as PNG
// the intro's picture and logo too (intro-picture.png, intro-logo.png). The names written
// go to *written. `ansi2Style` draws the articles of a PNG export in the issue's Ansi/2 style
// (the pages as ever).
bool ExportIssue(const IssueFiles& issue, const std::string& outputDir, ExportFormat format,
                 std::vector<std::string>* written, std::string* error, int dots = 9, bool ansi2Style = false);

}  // namespace klv5
