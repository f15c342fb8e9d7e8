// SPDX-License-Identifier: GPL-2.0-or-later
// Building an issue from its sources: issue.toml and the files it names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace klv5 {

struct BuiltIssue {
  std::vector<std::uint8_t> content;      // the content file, unpacked
  std::vector<std::uint8_t> moduleImage;  // klv5.s3m, empty when the issue has no music
  std::vector<std::string> warnings;
  std::string loadingScreen;  // path of the loading screen source, if the manifest names one
};

// Reads SOURCE_DIR/issue.toml and everything it names. Errors say "FILE:LINE:COLUMN: what"
// for the manifest ("FILE: what" for a table missing from its top level) and name the source
// file for the others. Every key and table of the manifest must be one it knows.
std::optional<BuiltIssue> BuildIssue(const std::string& sourceDir, std::string* error);

// Writes OUTPUT_DIR/klv5.dat (packed) and OUTPUT_DIR/klv5.s3m, each whole or not at all;
// *packedSize (when given) gets the size of klv5.dat.
bool WriteBuiltIssue(const BuiltIssue& issue, const std::string& outputDir, std::string* error,
                     std::size_t* packedSize = nullptr);

}  // namespace klv5
