// SPDX-License-Identifier: GPL-2.0-or-later
// Running one of the project's programs in a test and reading what it did.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace klv5::test {

struct ProcessResult {
  int exitCode = -1;  // 128 + the signal for a program that a signal ended
  std::string out, err;
  bool timedOut = false;  // killed at the time limit
};

// Runs `program` with `args` in `workdir`, stdin from /dev/null, and collects its streams.
// A `fileSizeLimit` of 0 or more makes every write past that many bytes fail, as on a full
// disk (the size limit signal is ignored, so the write reports the error instead). A
// program still running after `timeLimitSeconds` (more than 0) is killed with SIGKILL.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workdir, long fileSizeLimit = -1, double timeLimitSeconds = 0);

std::string ReadFile(const std::filesystem::path& path);

// A fresh empty directory under the system's temporary directory, removed again by the
// destructor.
class TempDir {
 public:
  explicit TempDir(const std::string& tag);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Line `row` (from 1) of a text dump, trailing blanks removed.
std::string DumpRow(const std::string& dump, int row);
// Attribute of column `col`, row `row` (both from 1) of a text dump.
int DumpAttribute(const std::string& dump, int col, int row);

}  // namespace klv5::test
