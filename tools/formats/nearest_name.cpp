// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/nearest_name.h"

#include <algorithm>
#include <cctype>

namespace klv5 {
namespace {

char Lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// `word` begins with all of `name` but its last letter, four letters or more: "entries" and
// "entry".
bool SameStem(std::string_view word, std::string_view name) {
  const std::size_t stem = name.size() - 1;
  if (name.size() < 5 || word.size() < stem) return false;
  for (std::size_t i = 0; i < stem; ++i) {
    if (Lower(word[i]) != Lower(name[i])) return false;
  }
  return true;
}

}  // namespace

int EditDistance(std::string_view a, std::string_view b) {
  // d[i][j]: edits between the first i characters of a and the first j of b.
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = int(i);
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = int(j);
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const int cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

std::optional<std::string> NearestName(std::string_view word, const std::vector<std::string>& known) {
  std::optional<std::string> best;
  int bestDistance = 0;
  for (const std::string& name : known) {
    const std::size_t longer = std::max(word.size(), name.size());
    const int allowed = std::max<int>(1, int(longer / 3));
    const std::size_t difference = word.size() > name.size() ? word.size() - name.size() : name.size() - word.size();
    // Every letter one word has beyond the other is an edit.
    const int distance = difference > std::size_t(allowed) ? allowed + 1 : EditDistance(word, name);
    if (distance > allowed && !SameStem(word, name)) continue;
    if (!best || distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace klv5
