// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace klv5 {
namespace {

// The cast matters: std::tolower is undefined for negative values, which a plain char above 7Fh
// may have.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Follows symbolic links, so a link to a regular file counts as one.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Finds the host's spelling of a name whose case is free. The exact spelling wins, then a match in
// the current directory, then the name in lower case, which is what a new file will be called.
// With only "Readme.txt" there, "README.TXT" gives "Readme.txt".
std::string DosFileName(std::string_view name) {
  const std::string wanted(name);
  if (IsRegularFile(wanted)) return wanted;
  const std::string lower = Lower(name);
  std::string found;
  if (DIR* dir = ::opendir(".")) {
    while (const dirent* e = ::readdir(dir)) {
      if (Lower(e->d_name) == lower && IsRegularFile(e->d_name)) {
        // Several spellings of one name: keep the first in sorted order, so the choice
        // does not depend on the order the directory lists them in.
        if (found.empty() || std::string(e->d_name) < found) found = e->d_name;
      }
    }
    ::closedir(dir);
  }
  return found.empty() ? lower : found;
}

// Like DosFileName, but where that finds no entry it also accepts matches that are not regular
// files, so that the open meets what is there and not a missing name.
std::string DosReadName(std::string_view name) {
  const std::string found = DosFileName(name);
  struct stat st {};
  // lstat does not follow links, so a dangling link counts as present. Errors other than ENOENT
  // also keep the name, for the open to report.
  if (::lstat(found.c_str(), &st) == 0 || errno != ENOENT) return found;
  const std::string lower = Lower(name);
  std::string other;
  if (DIR* dir = ::opendir(".")) {
    while (const dirent* e = ::readdir(dir)) {
      if (Lower(e->d_name) == lower && (other.empty() || std::string(e->d_name) < other)) other = e->d_name;
    }
    ::closedir(dir);
  }
  return other.empty() ? found : other;
}

std::FILE* DosOpen(std::string_view name, const char* mode) { return std::fopen(DosFileName(name).c_str(), mode); }

std::optional<std::uint64_t> DosFileSize(std::string_view name) {
  struct stat st {};
  if (::stat(DosFileName(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return std::uint64_t(st.st_size);
}

std::uint32_t FileSizeByName(std::string_view name) {
  // A missing file reads as 0, like an empty one. Sizes past 32 bits stop at FFFFFFFFh; a plain
  // cast would turn 4 GiB into 0.
  return std::uint32_t(std::min<std::uint64_t>(DosFileSize(name).value_or(0), 0xFFFFFFFFu));
}

// The caller owns the returned stream. `why` and `size` may be null; `why` is set only on failure,
// `size` only on success.
std::FILE* DosOpenForReading(std::string_view name, FileResult* why, const SizeLimit& limit, std::uint64_t* size) {
  const std::string path = DosReadName(name);
  int fd;
  std::uint64_t bytes;
  const FileResult opened = OpenRegularFile(path, limit, &fd, &bytes);
  if (!opened) {
    if (why) *why = opened;
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    // Saved before close, which may change errno.
    const int error = errno;
    ::close(fd);
    if (why) *why = FileResult::Failure(FileStep::Open, error, path + ": " + std::strerror(error));
    return nullptr;
  }
  if (size) *size = bytes;
  return file;
}

bool DosDelete(std::string_view name) { return std::remove(DosFileName(name).c_str()) == 0; }

bool DosFileExists(std::string_view name) { return DosFileSize(name).has_value(); }

std::FILE* DosCreateNew(std::string_view name) {
  // Catches a file that exists under another case; O_EXCL below sees only the lower-case spelling,
  // but decides that one atomically.
  if (DosFileExists(name)) {
    errno = EEXIST;
    return nullptr;
  }
  const std::string path = Lower(name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = error;
  }
  return file;
}

bool DosWrite(std::FILE* file, std::span<const std::uint8_t> bytes) {
  // An empty span may have a null data pointer, so it never reaches fwrite.
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// fclose flushes what is still buffered, so a full disk may show only here. The stream is gone
// even when this gives false.
bool DosClose(std::FILE* file) { return std::fclose(file) == 0; }

bool DosReadTail(std::string_view name, std::span<std::uint8_t> out) { return ReadFileTail(DosFileName(name), out).ok; }

}  // namespace klv5
