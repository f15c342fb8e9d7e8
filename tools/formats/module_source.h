// SPDX-License-Identifier: GPL-2.0-or-later
// An issue's music from the file its maker gives: a ready module image, or a tracker module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace klv5 {

enum class TrackerFormat { None, S3m, Mod, Mtm };

// Which tracker format the file is in, by its signature, or None for anything else.
TrackerFormat DetectTrackerFormat(const std::vector<std::uint8_t>& file);

// The name of a tracker format the issue cannot hold ("XM", "IT"), by its signature, or
// nothing.
std::optional<std::string> OtherTrackerFormat(const std::vector<std::uint8_t>& file);

// What the import says of a module in such a format.
std::string OtherTrackerFault(const std::string& format);

// The module image for klv5.s3m: a tracker module converted, or a ready image as it stands
// (its type word must name one of the three players). *warning (when given) gets what the
// image cannot keep of how the module's tracker plays it, naming the tracker; else it is
// left empty.
std::optional<std::vector<std::uint8_t>> ReadModuleSource(const std::string& path, std::string* error,
                                                          std::string* warning = nullptr);

}  // namespace klv5
