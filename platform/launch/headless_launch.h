// SPDX-License-Identifier: GPL-2.0-or-later
// The headless backend as the options set it up: the script read and parsed, the dump
// directory made, the sound recorded where asked.
#pragma once

#include <memory>
#include <string>

#include "platform/backends/headless/headless_backend.h"
#include "platform/options/platform_options.h"

namespace klv5 {

// Null, with the reason in *why, when the script cannot be read or parsed or the dump
// directory cannot be made.
std::unique_ptr<HeadlessBackend> OpenHeadlessBackend(const PlatformOptions& options, std::string* why);

}  // namespace klv5
