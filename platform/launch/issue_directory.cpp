// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/launch/issue_directory.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace klv5 {

// Changes the working directory of the whole process, so relative paths used afterwards resolve
// there; `why` may be null.
bool EnterIssueDirectory(const std::string& dir, std::string* why) {
  if (::chdir(dir.c_str()) == 0) return true;
  if (why) *why = std::strerror(errno);
  return false;
}

}  // namespace klv5
