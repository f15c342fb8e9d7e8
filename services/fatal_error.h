// SPDX-License-Identifier: GPL-2.0-or-later
// The exit for errors while loading the music.
#pragma once

#include <string_view>

namespace klv5 {

// "Error: <message>" and a newline on standard error, the sound kit closed, the cursor
// shown, exit code 1. The screen stays as it is. A `detail` ("klv5.s3m: No such file or
// directory") follows as a line for the host's standard error only.
[[noreturn]] void FatalError(std::string_view message, std::string_view detail = {});

}  // namespace klv5
