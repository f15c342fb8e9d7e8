// SPDX-License-Identifier: GPL-2.0-or-later
// What a file that cannot be text looks like, from its first bytes: a source named .ans or
// .txt that is really a picture, an archive or a program is refused with what it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace klv5 {

// "a PNG picture", "a ZIP archive", "UTF-16 text", ... for a file that begins with a known
// signature and holds a NUL byte; "binary data (byte 00h at offset N)" for another that
// holds one. Text and ANSI art hold no NUL byte but in SAUCE records; the last `sauceBytes`
// bytes, the file's own record and its comments, are not looked at. Nothing for a file that
// may be text.
std::optional<std::string> DescribeNonText(const std::vector<std::uint8_t>& file, std::size_t sauceBytes);

}  // namespace klv5
