// SPDX-License-Identifier: GPL-2.0-or-later
// Pages and articles from the files issue makers write: ANSI art (.ans), text with |NN
// colour codes (.txt), or raw cells (.bin). A .ans or .txt that is no text (a picture, an
// archive, a program) is refused with what it is. The encoding is the one given or, when
// it is Unstated, the one the bytes show: text is UTF-8, ANSI art code page 437 or UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/formats/text_encoding.h"

namespace klv5 {

// A 4000-byte screen page. ANSI art and text give their first 25 rows; a raw page must be
// exactly 4000 bytes. *error names the file and, for text, the line and column.
std::optional<std::vector<std::uint8_t>> ReadPageSource(const std::string& path, std::string* error,
                                                        TextEncoding encoding = TextEncoding::Unstated);

// An article's lines, 160 bytes each. ANSI art and text give one line a row, and a blank
// line is added at the end: the pagers never show a record's last line. A raw article is
// taken as it stands and must be a whole number of lines.
std::optional<std::vector<std::uint8_t>> ReadArticleSource(const std::string& path, std::string* error,
                                                           TextEncoding encoding = TextEncoding::Unstated);

// The 3,520-byte loading screen (22 rows) from ANSI art, text or raw bytes.
std::optional<std::vector<std::uint8_t>> ReadLoadingScreenSource(const std::string& path, std::string* error,
                                                                 TextEncoding encoding = TextEncoding::Unstated);

}  // namespace klv5
