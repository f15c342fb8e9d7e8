// SPDX-License-Identifier: GPL-2.0-or-later
// Things that stand under a file's name in the tests of reads that must refuse them: FIFOs,
// directories, devices behind links, link loops and sparse files of 4 GiB and more; and a
// guard that ends a test program whose read blocks instead of failing at once.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>

namespace klv5::test {

// A name's stand-in, made at `path`; false when the host cannot make it here.
enum class FileKind { Fifo, Directory, DevNull, DevZero, LinkLoop };

inline bool PlantKind(const std::filesystem::path& path, FileKind kind) {
  std::error_code ec;
  switch (kind) {
    case FileKind::Fifo: return ::mkfifo(path.c_str(), 0644) == 0;
    case FileKind::Directory: return std::filesystem::create_directory(path, ec);
    case FileKind::DevNull: std::filesystem::create_symlink("/dev/null", path, ec); return !ec;
    case FileKind::DevZero: std::filesystem::create_symlink("/dev/zero", path, ec); return !ec;
    case FileKind::LinkLoop: std::filesystem::create_symlink(path.filename(), path, ec); return !ec;
  }
  return false;
}

// A file of `size` bytes that takes (almost) no room: false where the file system has no holes.
inline bool PlantSparseFile(const std::filesystem::path& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = ::ftruncate(fd, off_t(size)) == 0 && ::fstat(fd, &st) == 0 && std::uint64_t(st.st_size) == size &&
                  std::uint64_t(st.st_blocks) * 512 < (std::uint64_t(1) << 24);
  ::close(fd);
  return ok;
}

// Extends (or cuts) the file at `path` to `size` bytes, the new part a hole.
inline bool ResizeSparse(const std::filesystem::path& path, std::uint64_t size) {
  return ::truncate(path.c_str(), off_t(size)) == 0;
}

// While it lives, a call that blocks for `seconds` ends the test program with a message
// (a test of a read that must not wait fails instead of hanging).
class BlockingGuard {
 public:
  explicit BlockingGuard(unsigned seconds) {
    std::signal(SIGALRM, [](int) {
      static const char message[] = "a call that must not block has waited: ended by the guard\n";
      [[maybe_unused]] const ssize_t n = ::write(2, message, sizeof message - 1);
      ::_exit(3);
    });
    ::alarm(seconds);
  }
  ~BlockingGuard() {
    ::alarm(0);
    std::signal(SIGALRM, SIG_DFL);
  }
  BlockingGuard(const BlockingGuard&) = delete;
  BlockingGuard& operator=(const BlockingGuard&) = delete;
};

}  // namespace klv5::test
