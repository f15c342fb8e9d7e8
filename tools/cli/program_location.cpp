// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/cli/program_location.h"

#include <filesystem>
#include <system_error>

namespace klv5 {

// Takes the executable's path from Linux's /proc/self/exe and compares its immediate parent with
// `dir`, so a program in a subfolder does not match.
bool ProgramRunsFrom(const std::string& dir) {
  if (dir.empty()) return false;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return false;
  const std::filesystem::path folder = std::filesystem::canonical(dir, ec);
  return !ec && self.parent_path() == folder;
}

}  // namespace klv5
