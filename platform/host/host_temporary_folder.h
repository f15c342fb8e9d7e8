// SPDX-License-Identifier: GPL-2.0-or-later
// A folder of the process's own under the temporary folder ($TMPDIR, else /tmp), made anew
// with a name nobody else can take (mode 0700), and removed with everything in it at the end.
#pragma once

#include <string>

namespace klv5 {

class TemporaryFolder {
 public:
  // `prefix` begins the folder's name, six random characters end it ("klv5-font-" gives
  // klv5-font-XXXXXX).
  explicit TemporaryFolder(const std::string& prefix);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  bool made() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // Why it could not be made: the temporary folder and the reason.
  const std::string& why() const { return why_; }

 private:
  std::string path_, why_;
};

}  // namespace klv5
