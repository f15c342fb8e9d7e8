// SPDX-License-Identifier: GPL-2.0-or-later
// A built issue read back from its directory: the unpacked content file and the module image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "content/content_file.h"

namespace klv5 {

struct IssueFiles {
  std::vector<std::uint8_t> content;  // klv5.dat unpacked
  std::vector<std::uint8_t> packed;   // klv5.dat as it is on disk
  std::uint32_t packedSize = 0;
  std::vector<std::uint8_t> moduleImage;  // klv5.s3m, empty when there is none
  bool hasModule = false;
  ContentHeader header;
  ArticleIndex index{};
};

// The file NAME (lower case) in DIR without regard to case, as the reader finds it: a regular
// file first; else whatever else stands under the name, for a read to refuse by its kind.
std::optional<std::string> FindIssueFile(const std::string& dir, const std::string& name);

// Reads ISSUE_DIR/klv5.dat (in any case of its name, as the reader does) and klv5.s3m.
std::optional<IssueFiles> ReadIssueFiles(const std::string& dir, std::string* error);

// The header and article index of an unpacked content file held in memory.
void ParseContentHeader(const std::vector<std::uint8_t>& content, ContentHeader& header, ArticleIndex& index);

}  // namespace klv5
