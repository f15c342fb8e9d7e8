// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/module_source.h"

#include <cstring>

#include "tools/issue_sources.h"

namespace klv5 {

// Loads a module image: ReadModuleSource reads the file, uses DetectTrackerFormat to turn away
// S3M, MTM and MOD files by their signatures at fixed offsets, and returns the bytes unchanged
// once the size and two header bytes pass.
TrackerFormat DetectTrackerFormat(const std::vector<std::uint8_t>& f) {
  if (f.size() >= 48 && std::memcmp(&f[44], "SCRM", 4) == 0) return TrackerFormat::S3m;
  if (f.size() >= 4 && std::memcmp(f.data(), "MTM", 3) == 0) return TrackerFormat::Mtm;
  if (f.size() >= 1084) {
    const char* tag = reinterpret_cast<const char*>(&f[1080]);
    for (const char* known : {"M.K.", "M!K!", "FLT4", "4CHN", "6CHN", "8CHN"}) {
      if (std::memcmp(tag, known, 4) == 0) return TrackerFormat::Mod;
    }
  }
  return TrackerFormat::None;
}

std::optional<std::vector<std::uint8_t>> ReadModuleSource(const std::string& path, std::string* error) {
  auto file = ReadWholeFile(path, error);
  if (!file) return std::nullopt;
  if (DetectTrackerFormat(*file) != TrackerFormat::None) {
    if (error) *error = path + ": converting tracker modules is not in this build; give a ready module image";
    return std::nullopt;
  }
  // The size test comes first, so at() stays in range; byte 5 must be 0 and byte 4 at most 2.
  if (file->size() < 105 || file->at(5) != 0 || file->at(4) > 2) {
    if (error) *error = path + ": neither a tracker module nor a module image";
    return std::nullopt;
  }
  return file;
}

}  // namespace klv5
