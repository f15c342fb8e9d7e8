// SPDX-License-Identifier: GPL-2.0-or-later
// The framed pager's line number fits its four columns at every length of article.
#include "browser/pager_line_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace klv5 {
namespace {

TEST(PagerLineNumber, FitsFourColumnsRoundingDown) {
  const struct {
    std::int32_t line;
    const char* text;
  } cases[] = {
      {1, "1"},         {9, "9"},
      {10, "10"},       {9999, "9999"},
      {10000, "10k"},   {69985, "69k"},
      {999999, "999k"}, {1000000, "1M"},
      {1499985, "1M"},  {std::numeric_limits<std::int32_t>::max(), "2G"},
  };
  for (const auto& c : cases) { EXPECT_EQ(LineNumberText(c.line), c.text) << c.line; }
  for (std::int64_t line = 1; line <= std::numeric_limits<std::int32_t>::max(); line = line * 3 + 1)
    EXPECT_LE(LineNumberText(std::int32_t(line)).size(), std::size_t(kLineNumberColumns)) << line;
}

}  // namespace
}  // namespace klv5
