// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/dos/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/crash_cleanup.h"
#include "platform/host/executable_payload.h"
#include "platform/host/host_files.h"

namespace klv5 {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// `name` in `dir`; the current directory when `dir` is empty.
std::string InDirectory(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + "/" + name;
}

// The existing regular file in `dir` whose name matches without regard to case.
std::optional<std::string> FindIn(const std::string& dir, std::string_view name) {
  const std::string exact = InDirectory(dir, std::string(name));
  if (IsRegularFile(exact)) return exact;
  const std::string lower = Lower(name);
  std::string found;
  if (DIR* d = ::opendir(dir.empty() ? "." : dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      if (Lower(e->d_name) == lower && IsRegularFile(InDirectory(dir, e->d_name))) {
        // Several spellings of one name: keep the first in sorted order, so the choice
        // does not depend on the order the directory lists them in.
        if (found.empty() || std::string(e->d_name) < found) found = e->d_name;
      }
    }
    ::closedir(d);
  }
  if (found.empty()) return std::nullopt;
  return InDirectory(dir, found);
}

// The existing file that the program means by a name that is not private.
std::optional<std::string> FindShared(std::string_view name) {
  if (const std::string& dir = WriteDirectory(); !dir.empty()) {
    if (auto found = FindIn(dir, name)) {
      NoteWriteDirectoryUsed();
      return found;
    }
  }
  return FindIn("", name);
}

// The existing file that the program means by `name`.
std::optional<std::string> FindFile(std::string_view name) {
  if (const auto own = PrivateFilePath(name)) {
    if (own->empty()) return std::nullopt;
    return own;
  }
  return FindShared(name);
}

bool IsWriteMode(const char* mode) { return std::strpbrk(mode, "wa+") != nullptr; }

// fopen for writing, made safe: no link followed, no FIFO waited for, only a regular file.
std::FILE* OpenForWriting(const std::string& path, const char* mode) {
  int flags = std::strchr(mode, '+') ? O_RDWR : O_WRONLY;
  if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
  if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
  // Not blocking: a FIFO under the name is refused below, not waited for.
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EACCES;
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, mode);
  if (!file) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

// The private name's file as a stream of `mode`, through a descriptor of its own taken from
// the one it was created with (never by its name); a write mode creates the file when the
// name has none, "w" empties it and "a" goes to its end.
std::FILE* OpenPrivate(std::string_view name, const char* mode) {
  const bool write = IsWriteMode(mode);
  if (write && PrivateFileDescriptor(name) < 0 && CreatePrivateFileFor(name).empty()) return nullptr;
  const int fd = ReopenPrivateFile(name, write ? (std::strchr(mode, '+') ? O_RDWR : O_WRONLY) : O_RDONLY);
  if (fd < 0) return nullptr;
  if ((mode[0] == 'w' && ::ftruncate(fd, 0) != 0) || (mode[0] == 'a' && ::lseek(fd, 0, SEEK_END) < 0)) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, mode);
  if (!file) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

}  // namespace

std::string DosFileName(std::string_view name) {
  if (const auto own = PrivateFilePath(name)) return *own;
  if (auto found = FindShared(name)) return *found;
  return InDirectory(WriteDirectory(), Lower(name));
}

std::string DosWritePath(std::string_view name) {
  if (const auto own = PrivateFilePath(name)) return own->empty() ? CreatePrivateFileFor(name) : *own;
  const std::string dir = DirectoryForNewFiles();
  return FindIn(dir, name).value_or(InDirectory(dir, Lower(name)));
}

std::string DosReadName(std::string_view name) {
  const std::string found = DosFileName(name);
  struct stat st {};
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

std::FILE* DosOpen(std::string_view name, const char* mode) {
  if (PrivateFilePath(name)) return OpenPrivate(name, mode);
  if (!IsWriteMode(mode)) {
    std::FILE* file = std::fopen(DosFileName(name).c_str(), mode);
    // DOS opens no directory as a file.
    struct stat st {};
    if (file && ::fstat(::fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::fclose(file);
      errno = EISDIR;
      return nullptr;
    }
    return file;
  }
  const std::string path = DosWritePath(name);
  return path.empty() ? nullptr : OpenForWriting(path, mode);
}

std::optional<std::uint64_t> DosFileSize(std::string_view name) {
  struct stat st {};
  if (PrivateFilePath(name)) {
    const int fd = PrivateFileDescriptor(name);
    if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
    return std::uint64_t(st.st_size);
  }
  const auto path = FindFile(name);
  if (!path || ::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return std::uint64_t(st.st_size);
}

std::uint32_t FileSizeByName(std::string_view name) {
  return std::uint32_t(std::min<std::uint64_t>(DosFileSize(name).value_or(0), 0xFFFFFFFFu));
}

std::FILE* DosOpenForReading(std::string_view name, FileResult* why, const SizeLimit& limit, std::uint64_t* size) {
  if (const auto own = PrivateFilePath(name)) {
    std::FILE* file = OpenPrivate(name, "rb");
    struct stat st {};
    if (!file || ::fstat(::fileno(file), &st) != 0 || std::uint64_t(st.st_size) > limit.bytes) {
      const int error = file ? EFBIG : errno;
      if (file) std::fclose(file);
      if (why)
        *why = FileResult::Failure(FileStep::Open, error,
                                   (own->empty() ? std::string(name) : *own) + ": " + std::strerror(error));
      return nullptr;
    }
    if (size) *size = std::uint64_t(st.st_size);
    return file;
  }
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
    const int error = errno;
    ::close(fd);
    if (why) *why = FileResult::Failure(FileStep::Open, error, path + ": " + std::strerror(error));
    return nullptr;
  }
  if (size) *size = bytes;
  return file;
}

bool DosDelete(std::string_view name) {
  if (PrivateFilePath(name)) return RemovePrivateFile(name);
  if (const std::string& dir = WriteDirectory(); !dir.empty()) {
    // The issue's own files stay: only what the program wrote can go.
    const auto found = FindIn(dir, name);
    if (!found) {
      errno = ENOENT;
      return false;
    }
    return std::remove(found->c_str()) == 0;
  }
  return std::remove(DosFileName(name).c_str()) == 0;
}

bool DosFileExists(std::string_view name) { return DosFileSize(name).has_value(); }

std::FILE* DosCreateNew(std::string_view name) {
  if (DosFileExists(name)) {
    errno = EEXIST;
    return nullptr;
  }
  // A private name's file is made exclusively just now, under a name nobody else has.
  if (PrivateFilePath(name)) return CreatePrivateFileFor(name).empty() ? nullptr : OpenPrivate(name, "wb");
  const std::string path = InDirectory(DirectoryForNewFiles(), Lower(name));
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_CREAT | O_EXCL, 0644);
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
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool DosClose(std::FILE* file) { return std::fclose(file) == 0; }

bool DosReadTail(std::string_view name, std::span<std::uint8_t> out) {
  if (PrivateFilePath(name)) {
    const int fd = PrivateFileDescriptor(name);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || std::uint64_t(st.st_size) < out.size()) return false;
    off_t at = st.st_size - off_t(out.size());
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += std::size_t(n);
      at += n;
    }
    return true;
  }
  const auto path = FindFile(name);
  return path && ReadFileTail(*path, out).ok;
}

bool DosReadOwnPayload(std::span<std::uint8_t> out) { return ReadOwnPayload(out.data(), out.size()); }

void DosRemoveOnCrash(std::string_view name) { RemoveFileOnCrash(DosFileName(name)); }

void DosKeepOnCrash() { ForgetFileOnCrash(); }

}  // namespace klv5
