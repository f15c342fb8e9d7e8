// SPDX-License-Identifier: GPL-2.0-or-later
// Pages and articles out of an issue: PNG (what the reader shows), ANSI art with a SAUCE
// record, or UTF-8 text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/inspect/issue_files.h"

namespace klv5 {

enum class ExportFormat { Png, Ans, Txt };

// The most rows a PNG holds: 16,384 pixels, the tallest picture that common image tools open.
inline constexpr int kPngPartRows = 1024;

// Rows of 80 cells (160 bytes each) in one format, to `path` (its extension is the caller's).
// A PNG draws cells `dots` (8 or 9) pixels wide; with `ansi2Font` (256 glyphs of 16 bytes) it
// draws them as the framed pager's Ansi/2 style does: 8 dots wide in that font, attribute bit
// 7 a bright background. A PNG of more than kPngPartRows rows is written in parts of that
// many, NAME-1.png, NAME-2.png and on, and *notes says so; a PNG is drawn a screen at a time,
// in the memory of one. The files written go to *written.
bool ExportCells(const std::vector<std::uint8_t>& cells, ExportFormat format, const std::string& title,
                 const std::string& path, std::string* error, int dots = 9, const std::uint8_t* ansi2Font = nullptr,
                 std::vector<std::string>* written = nullptr, std::vector<std::string>* notes = nullptr);

// Every page and every article of the issue into OUTPUT_DIR, named as the manifest named
// them where the content file keeps the names (else page1 ... page9, article00 ...); as PNG
// the intro's picture and logo too (intro-picture.png, intro-logo.png). The names written
// go to *written, what the reader should know of them (a picture in parts) to *notes.
// `ansi2Style` draws the articles of a PNG export in the issue's Ansi/2 style (the pages as
// ever).
bool ExportIssue(const IssueFiles& issue, const std::string& outputDir, ExportFormat format,
                 std::vector<std::string>* written, std::string* error, int dots = 9, bool ansi2Style = false,
                 std::vector<std::string>* notes = nullptr);

}  // namespace klv5
