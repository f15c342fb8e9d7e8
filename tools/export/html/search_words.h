// SPDX-License-Identifier: GPL-2.0-or-later
// The words of the text site's search: runs of letters and digits, in lower case. The site's
// script reads words with the pattern [\p{L}\p{N}]+ of the lower-cased text, so these rules
// follow Unicode's letters, digits and lower case for every character that code page 437 has;
// a word of any length counts, one letter or digit too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace klv5 {

// Whether a character is a letter or a digit (Unicode's L and N categories).
bool IsSearchWordCharacter(char32_t ch);

// A character in lower case, as JavaScript's toLowerCase gives it.
char32_t SearchLowerCase(char32_t ch);

// The words of UTF-8 text, in order, each in lower case.
std::vector<std::string> SearchWords(std::string_view utf8);

}  // namespace klv5
