// SPDX-License-Identifier: GPL-2.0-or-later
// An issue as a static text site: index.html with the menus as nested navigation, one HTML
// file a page and an article with the cells as text in spans of their colours, a stylesheet,
// the cell fonts and a small search index with the script that reads it. Plain files, for
// any static web server or none.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/export/html/html_search_index.h"
#include "tools/inspect/issue_files.h"

namespace klv5 {

// Where the web fonts come from: the ROM font's, made when klvpack was built (klv5-vga9.woff,
// klv5-vga8.woff), and the tool that makes one from an issue's Ansi/2 font.
struct CellFontSources {
  std::string romFontDir;  // holds klv5-vga9.woff and klv5-vga8.woff
  std::string python;      // a python3 with fontTools
  std::string fontScript;  // make_cell_font.py
};

struct HtmlExportOptions {
  std::string lang = "en";            // the text's language, for the lang attribute
  SearchIndexBuilder::Limits search;  // what the search index holds in memory and its parts' size
};

// Whether text is a language tag as the lang attribute takes it: subtags of 1 to 8 letters or
// digits joined by '-', the first of 2 to 8 letters.
bool IsLanguageTag(const std::string& text);

// Whether a code page 437 code is a picture character (shade, box drawing, block, the square
// FEh): runs of them are decoration that assistive technology skips.
bool IsPictureCharacter(std::uint8_t code);

// A menu label as a title: without the marks that lead it on the menu ("\u00B7 ", "\u25BA ",
// "- "), from its first letter, digit or opening sign on. A label of marks alone stays.
std::string TitleFromLabel(const std::string& label);

// Which cells of a row (80 cells of character and attribute) are decoration that assistive
// technology skips: each run of signs (neither letters, digits nor blanks) that holds a
// picture character, and each run of three signs or more that stands apart from words (the
// dots and bars of a chart, a line of '='); a sign or two between words, and punctuation
// that touches a word, are read.
std::array<bool, 80> DecorationCells(const std::uint8_t* row);

// Writes the site into OUTPUT_DIR (created when missing). The paths written go to *written.
bool ExportHtmlIssue(const IssueFiles& issue, const CellFontSources& fonts, const HtmlExportOptions& options,
                     const std::string& outputDir, std::vector<std::string>* written, std::string* error);

}  // namespace klv5
