// SPDX-License-Identifier: GPL-2.0-or-later
// The known name nearest to a mistyped one, for "did you mean ...?".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace klv5 {

// Edits (an insertion, a deletion, a replacement or two neighbours swapped) between a and b,
// without regard to case.
int EditDistance(std::string_view a, std::string_view b);

// The name in `known` fewest edits from `word`, if it is near enough to be what was meant: at
// most one edit in three letters of the longer word (and one at least), or `word` beginning with
// all of the name but its last letter ("entries" for "entry"). The first of equally near names
// wins.
std::optional<std::string> NearestName(std::string_view word, const std::vector<std::string>& known);

}  // namespace klv5
