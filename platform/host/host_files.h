// SPDX-License-Identifier: GPL-2.0-or-later
// Files of the host system by their full names: a whole file or its tail read into memory,
// and a file replaced whole or not at all (written under a temporary name beside it and
// renamed over it once complete). Every operation answers with a FileResult.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace klv5 {

// The step of an operation that failed.
enum class FileStep {
  None,
  Open,  // opening the file, or creating the temporary one
  Size,  // the file's size or kind does not allow the read
  Read,
  Write,
  Sync,
  Close,
  Rename,  // putting the temporary file in place
  ChangeDirectory,
};

struct FileResult {
  bool ok = true;
  FileStep step = FileStep::None;
  int error = 0;        // the errno of the failing call (EFBIG, EINVAL for a refused size)
  std::string message;  // "NAME: reason": the file asked for

  explicit operator bool() const { return ok; }

  // Copies the message to *why (when there is one) on failure; returns ok.
  bool Report(std::string* why) const;

  static FileResult Failure(FileStep step, int error, std::string message);
};

inline constexpr std::uint64_t kNoSizeLimit = std::numeric_limits<std::uint64_t>::max();

// The whole file at `path` into `data`. A file of more than `limit` bytes is refused (step
// Size, error EFBIG) without reading it. On failure `data` is empty.
FileResult ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& data, std::uint64_t limit = kNoSizeLimit);

// The most a read of one kind of file takes, and the kind for the message ("a module image").
struct SizeLimit {
  std::uint64_t bytes = kNoSizeLimit;
  const char* kind = nullptr;
};

// The limit as a message says it: "32 MiB", "64 KiB" or "4294967295 bytes".
std::string SizeText(std::uint64_t bytes);

// Opens the regular file at `path` for reading (a link is followed). Its directory entry is
// looked at first: a directory, FIFO, device or socket is refused before anything opens it,
// so that nothing waits for a writer or wakes a device (step Size, error EISDIR for a
// directory and EINVAL for the others: "NAME: a FIFO, not a regular file"), and so is a file
// larger than the limit (EFBIG: "NAME: larger than 32 MiB, the limit for a module image").
// Sizes are 64-bit throughout. On success *fd is the open descriptor, which the caller
// closes, and *size the file's size.
FileResult OpenRegularFile(const std::string& path, const SizeLimit& limit, int* fd, std::uint64_t* size);

// The whole regular file at `path` into `data`, opened by OpenRegularFile. A file that
// grows past the limit while it is read is refused as well. On failure `data` is empty.
FileResult ReadRegularFile(const std::string& path, std::vector<std::uint8_t>& data, const SizeLimit& limit);

// The last out.size() bytes of the regular file at `path`. A shorter file, or one that is
// not a regular file, is refused (step Size, error EINVAL).
FileResult ReadFileTail(const std::string& path, std::span<std::uint8_t> out);

struct AtomicWriteOptions {
  bool sync = false;     // fsync the temporary file before it replaces the target
  unsigned mode = 0666;  // the new file's permissions, before the umask
};

// A file written under a temporary name in the target's directory (TARGET.partPID, created
// exclusively and never through a link) and renamed over the target by Commit. Until then
// the target stays as it was; a file that is not committed is removed again.
class AtomicFile {
 public:
  explicit AtomicFile(std::string path, AtomicWriteOptions options = {});
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file. A failure's message names the target, as the caller knows it.
  FileResult Open();
  // The open temporary file to write to.
  std::FILE* stream() const { return stream_; }
  // Flushes (and syncs, when asked), closes and renames the temporary file over the target.
  // A failure removes the temporary file; its message names the target.
  FileResult Commit();

 private:
  void Discard();

  std::string path_;
  AtomicWriteOptions options_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
};

// `bytes` as the new contents of `path` through an AtomicFile.
FileResult WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                               const AtomicWriteOptions& options = {});

// Whether a file may be opened by name for writing at `path` without waiting: a regular
// file there, or nothing (the file is then created empty). A FIFO, device, directory or
// socket is refused before anything opens it (a FIFO's open would wait for a reader), and
// the name is then opened without waiting and looked at again, for one put there since:
// step Size, error EINVAL ("NAME: a FIFO, not a regular file"; EISDIR for a directory).
FileResult CheckFileToWrite(const std::string& path);

// Makes `path` the current directory.
FileResult ChangeDirectory(const std::string& path);

// Whether `path` names a directory (through links).
bool DirectoryExists(const std::string& path);

// Whether this process may create files in the directory `path`: its permissions for the
// process's effective ids, and a read-only file system, say no.
bool DirectoryWritable(const std::string& path);

// Creates the directory `path` and the missing ones above it, each with `mode` (before the
// umask). An existing directory is fine; anything else under one of the names fails.
FileResult CreateDirectories(const std::string& path, unsigned mode);

// The directory for files that belong to one run alone: $XDG_RUNTIME_DIR when it is set to
// an absolute path, else the system's temporary directory ($TMPDIR, else /tmp).
std::string RuntimeDirectory();

// A new empty file of this process's own, open for reading and writing: created
// exclusively (never through a link, never an existing file) with mode 0600 and a name
// nobody else has, STEM-PID-XXXXXX plus `suffix`, in RuntimeDirectory(); where that fails,
// in the system's temporary directory. A directory that others may write without the
// sticky bit, or that another user owns, is passed over (private_file_folder.h), and what
// runs that ended without removing theirs left in a directory is removed first. Its path
// goes to *path and its descriptor (locked as in use) to *fd; *note, when given, says why a
// directory was passed over ("DIR: writable by every user, without the sticky bit") or is
// left empty. A failure's message names the first directory tried.
FileResult CreatePrivateFile(std::string_view stem, std::string_view suffix, int* fd, std::string* path,
                             std::string* note = nullptr);

}  // namespace klv5
