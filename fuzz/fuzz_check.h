// SPDX-License-Identifier: GPL-2.0-or-later
// What the fuzz targets share: a failed property ends the run with a message (the fuzzer
// keeps the input), and a scratch directory for code that reads only through files.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace klv5::fuzz {

inline void Check(bool ok, const char* target, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "%s: %s\n", target, what.c_str());
  std::abort();
}

// A fresh directory under TMPDIR (or /tmp) for this process, removed again when it exits.
// Its own name is in lower case: the kit looks a name it does not find up again in lower
// case, as DOS names are, so a new file's whole path must be.
class ScratchDir {
 public:
  ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/klv5-fuzz-" + std::to_string(::getpid());
    for (int n = 0;; ++n) {
      path_ = base + "-" + std::to_string(n);
      if (::mkdir(path_.c_str(), 0700) == 0) break;
      if (errno != EEXIST) {
        std::perror(path_.c_str());
        std::abort();
      }
    }
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Writes `bytes` as the file `name` (directories on the way are made) and returns its path.
  std::string Write(std::string_view name, const void* bytes, std::size_t size) const {
    const std::string path = File(name);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(bytes, 1, size, f) != size) || std::fclose(f) != 0) {
      std::perror(path.c_str());
      std::abort();
    }
    return path;
  }

 private:
  std::string path_;
};

}  // namespace klv5::fuzz
