// SPDX-License-Identifier: GPL-2.0-or-later
// The loading screen the native reader shows for an issue's folder, as the toolkit finds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace klv5 {

// The last 3,520 bytes of the issue's own klv5.exe, or else the screen that `klvpack brand`
// put behind a reader `klv5` in the folder; nothing when neither is there.
std::optional<std::vector<std::uint8_t>> IssueLoadingScreen(const std::string& issueDir);

}  // namespace klv5
