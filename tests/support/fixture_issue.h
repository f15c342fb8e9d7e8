// SPDX-License-Identifier: GPL-2.0-or-later
// Small issues for the tests, written with the toolkit's own content writer and encoder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/content_builder.h"

namespace klv5::test {

// A 4000-byte page: a double frame in `frame` colours, the title centred on row 2 and the
// page number at the bottom right.
std::vector<std::uint8_t> FramedPage(std::string_view title, std::uint8_t frame, int number);

// An article of `lines` 160-byte lines; line n reads "<tag> line n" in cycling colours.
std::vector<std::uint8_t> ArticleLines(int lines, std::string_view tag);

// The standard fixture: menu 0 on page 1 with a framed article (100 lines), a full-screen
// article (60 lines), a submenu (menu 1 on page 2, with a 1000-line framed article and a
// 20-line one), an inert entry and a last, unselectable entry; pages 1 to 9 framed and titled.
ContentSource FixtureContent();

// Packs the content into DIR/klv5.dat with our encoder (DIR is created if missing).
bool WriteIssue(const std::string& dir, const ContentSource& content, std::string* error);
bool WriteIssueBytes(const std::string& dir, const std::vector<std::uint8_t>& contentFile, std::string* error);

}  // namespace klv5::test
