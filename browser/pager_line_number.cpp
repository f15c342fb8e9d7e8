// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/pager_line_number.h"

namespace klv5 {

// The unit changes just before the text would need a fifth character: 999,999 gives "999k" and
// 1,000,000 gives "1M".
std::string LineNumberText(std::int32_t line) {
  if (line < 10000) return std::to_string(line);
  if (line < 1000000) return std::to_string(line / 1000) + "k";
  if (line < 1000000000) return std::to_string(line / 1000000) + "M";
  return std::to_string(line / 1000000000) + "G";
}

}  // namespace klv5
