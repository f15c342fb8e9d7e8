// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/host_temporary_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace klv5 {

// Makes a uniquely named folder on construction and deletes its whole tree on destruction; path_
// stays empty when making it fails, which made() and the destructor both test.
TemporaryFolder::TemporaryFolder(const std::string& prefix) {
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::temp_directory_path(ec);
  if (ec) {
    why_ = "no temporary folder: " + ec.message();
    return;
  }
  std::string pattern = (root / (prefix + "XXXXXX")).string();
  // mkdtemp fills in the X's in place, so pattern holds the real name only after it succeeds.
  if (!::mkdtemp(pattern.data())) {
    why_ = root.string() + ": " + std::strerror(errno);
    return;
  }
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace klv5
