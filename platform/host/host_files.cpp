// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/host/private_file_folder.h"

namespace klv5 {
namespace {

FileResult SystemFailure(FileStep step, int error, const std::string& name) {
  return FileResult::Failure(step, error, name + ": " + std::strerror(error));
}

// A descriptor closed on every path out of a function.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // The descriptor, no longer closed here.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Reads up to `bytes` bytes at `offset`, or at the file position for a negative offset;
// retried when a signal interrupts it. The count read, or -1 with errno set.
ssize_t ReadSome(int fd, void* out, std::size_t bytes, off_t offset) {
  ssize_t n;
  do n = offset < 0 ? ::read(fd, out, bytes) : ::pread(fd, out, bytes, offset);
  while (n < 0 && errno == EINTR);
  return n;
}

// What a directory entry that is not a regular file holds.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something";
}

FileResult NotARegularFile(const std::string& path, mode_t mode) {
  return FileResult::Failure(FileStep::Size, S_ISDIR(mode) ? EISDIR : EINVAL,
                             path + ": " + KindOf(mode) + ", not a regular file");
}

FileResult TooLarge(const std::string& path, const SizeLimit& limit) {
  std::string message = path + ": larger than " + SizeText(limit.bytes);
  if (limit.kind) message += std::string(", the limit for ") + limit.kind;
  return FileResult::Failure(FileStep::Size, EFBIG, std::move(message));
}

// Reads `fd` to its end into `data`, whatever its directory entry said (a file may be growing,
// or be a pipe); more than `limit` bytes in all is `tooLarge()`. `data` is empty on failure.
template <typename TooLargeResult>
FileResult ReadToEnd(int fd, const std::string& path, std::vector<std::uint8_t>& data, std::uint64_t limit,
                     TooLargeResult tooLarge) {
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ReadSome(fd, buffer, sizeof buffer, -1);
    if (n < 0) {
      const int error = errno;
      data.clear();
      return SystemFailure(FileStep::Read, error, path);
    }
    if (n == 0) return {};
    if (std::uint64_t(n) > limit - data.size()) {
      data.clear();
      return tooLarge();
    }
    data.insert(data.end(), buffer, buffer + n);
  }
}

}  // namespace

std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
  if (bytes >= kGiB && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

FileResult OpenRegularFile(const std::string& path, const SizeLimit& limit, int* fd, std::uint64_t* size) {
  *fd = -1;
  *size = 0;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return SystemFailure(FileStep::Open, errno, path);
  if (!S_ISREG(st.st_mode)) return NotARegularFile(path, st.st_mode);
  if (std::uint64_t(st.st_size) > limit.bytes) return TooLarge(path, limit);
  // Not blocking, in case something else has taken the name since the look above: what is
  // opened is checked again before it is read.
  const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (opened < 0) return SystemFailure(FileStep::Open, errno, path);
  Descriptor guard(opened);
  if (::fstat(opened, &st) != 0) return SystemFailure(FileStep::Size, errno, path);
  if (!S_ISREG(st.st_mode)) return NotARegularFile(path, st.st_mode);
  if (std::uint64_t(st.st_size) > limit.bytes) return TooLarge(path, limit);
  const int flags = ::fcntl(opened, F_GETFL);
  if (flags < 0 || ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return SystemFailure(FileStep::Open, errno, path);
  *fd = guard.release();
  *size = std::uint64_t(st.st_size);
  return {};
}

FileResult ReadRegularFile(const std::string& path, std::vector<std::uint8_t>& data, const SizeLimit& limit) {
  data.clear();
  int opened;
  std::uint64_t size;
  if (FileResult r = OpenRegularFile(path, limit, &opened, &size); !r) return r;
  const Descriptor fd(opened);
  data.reserve(std::size_t(size));
  return ReadToEnd(fd.get(), path, data, limit.bytes, [&] { return TooLarge(path, limit); });
}

bool FileResult::Report(std::string* why) const {
  if (!ok && why) *why = message;
  return ok;
}

FileResult FileResult::Failure(FileStep step, int error, std::string message) {
  FileResult r;
  r.ok = false;
  r.step = step;
  r.error = error;
  r.message = std::move(message);
  return r;
}

FileResult ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& data, std::uint64_t limit) {
  data.clear();
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return SystemFailure(FileStep::Open, errno, path);
  const auto tooLarge = [&] {
    return FileResult::Failure(FileStep::Size, EFBIG, path + ": larger than " + std::to_string(limit) + " bytes");
  };
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (std::uint64_t(st.st_size) > limit) return tooLarge();  // nothing read yet
    data.reserve(std::size_t(st.st_size));
  }
  return ReadToEnd(fd.get(), path, data, limit, tooLarge);
}

FileResult ReadFileTail(const std::string& path, std::span<std::uint8_t> out) {
  // Not blocking: a pipe or device under the name is refused below, not waited for.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return SystemFailure(FileStep::Open, errno, path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return SystemFailure(FileStep::Size, errno, path);
  if (!S_ISREG(st.st_mode)) return FileResult::Failure(FileStep::Size, EINVAL, path + ": not a regular file");
  if (std::uint64_t(st.st_size) < out.size()) {
    return FileResult::Failure(FileStep::Size, EINVAL,
                               path + ": shorter than " + std::to_string(out.size()) + " bytes");
  }
  off_t at = off_t(st.st_size) - off_t(out.size());
  for (std::size_t done = 0; done < out.size();) {
    const ssize_t n = ReadSome(fd.get(), out.data() + done, out.size() - done, at);
    if (n < 0) return SystemFailure(FileStep::Read, errno, path);
    if (n == 0) return FileResult::Failure(FileStep::Read, EIO, path + ": cut short while reading");
    done += std::size_t(n);
    at += n;
  }
  return {};
}

AtomicFile::AtomicFile(std::string path, AtomicWriteOptions options) : path_(std::move(path)), options_(options) {}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

FileResult AtomicFile::Open() {
  Discard();
  // The name carries the process id, so two runs never share one; a name left behind by a
  // run that died (whose id came round again) is passed over, never opened.
  const std::string base = path_ + ".part" + std::to_string(::getpid());
  std::string name = base;
  int fd = -1;
  for (int attempt = 1; fd < 0; ++attempt) {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options_.mode);
    if (fd >= 0) break;
    // Said of the file asked for: its temporary name means nothing to the user.
    if (errno != EEXIST || attempt == 100) return SystemFailure(FileStep::Open, errno, path_);
    name = base + "." + std::to_string(attempt);
  }
  temporary_ = name;
  stream_ = ::fdopen(fd, "wb");
  if (!stream_) {
    const int error = errno;
    ::close(fd);
    Discard();
    return SystemFailure(FileStep::Open, error, path_);
  }
  return {};
}

FileResult AtomicFile::Commit() {
  if (!stream_) return SystemFailure(FileStep::Write, EBADF, path_);
  FileStep failed = FileStep::None;
  int error = 0;
  errno = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) {
    failed = FileStep::Write;
    error = errno != 0 ? errno : EIO;
  } else if (options_.sync && ::fsync(::fileno(stream_)) != 0) {
    failed = FileStep::Sync;
    error = errno;
  }
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!closed && failed == FileStep::None) {
    failed = FileStep::Close;
    error = errno;
  }
  if (failed == FileStep::None && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    failed = FileStep::Rename;
    error = errno;
  }
  if (failed != FileStep::None) {
    Discard();
    return SystemFailure(failed, error, path_);
  }
  temporary_.clear();
  return {};
}

FileResult WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                               const AtomicWriteOptions& options) {
  AtomicFile file(path, options);
  if (FileResult r = file.Open(); !r) return r;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
    const int error = errno;
    return SystemFailure(FileStep::Write, error, path);
  }
  return file.Commit();
}

namespace {

// What stands under a name that is not a regular file, for a message; nullptr for a file.
const char* NotARegularFile(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
  if (S_ISDIR(mode)) return "a folder, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
  return nullptr;
}

FileResult NotRegularFailure(const std::string& path, mode_t mode) {
  return FileResult::Failure(FileStep::Size, S_ISDIR(mode) ? EISDIR : EINVAL, path + ": " + NotARegularFile(mode));
}

}  // namespace

FileResult CheckFileToWrite(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && NotARegularFile(st.st_mode)) return NotRegularFailure(path, st.st_mode);
  const Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    // A FIFO that no process reads refuses a write-only open that does not wait.
    if (errno == ENXIO) return FileResult::Failure(FileStep::Size, EINVAL, path + ": a FIFO, not a regular file");
    return SystemFailure(FileStep::Open, errno, path);
  }
  if (::fstat(fd.get(), &st) != 0) return SystemFailure(FileStep::Size, errno, path);
  if (NotARegularFile(st.st_mode)) return NotRegularFailure(path, st.st_mode);
  return {};
}

FileResult ChangeDirectory(const std::string& path) {
  if (::chdir(path.c_str()) != 0) return SystemFailure(FileStep::ChangeDirectory, errno, path);
  return {};
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DirectoryWritable(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

FileResult CreateDirectories(const std::string& path, unsigned mode) {
  if (path.empty()) return SystemFailure(FileStep::Open, ENOENT, path);
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return SystemFailure(FileStep::Open, errno, part);
    if (end == std::string::npos) break;
  }
  if (!DirectoryExists(path)) return SystemFailure(FileStep::Open, ENOTDIR, path);
  return {};
}

namespace {

// The value of an environment variable that names a directory, when it is an absolute path.
std::string DirectoryFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string TemporaryDirectory() {
  const std::string dir = DirectoryFromEnvironment("TMPDIR");
  return dir.empty() ? std::string("/tmp") : dir;
}

}  // namespace

std::string RuntimeDirectory() {
  const std::string dir = DirectoryFromEnvironment("XDG_RUNTIME_DIR");
  return dir.empty() ? TemporaryDirectory() : dir;
}

FileResult CreatePrivateFile(std::string_view stem, std::string_view suffix, int* fd, std::string* path,
                             std::string* note) {
  const std::string name = std::string(stem) + "-" + std::to_string(::getpid()) + "-XXXXXX" + std::string(suffix);
  if (note) note->clear();
  FileResult first;
  const std::string runtime = RuntimeDirectory(), temporary = TemporaryDirectory();
  for (const std::string* candidate : {&runtime, &temporary}) {
    const std::string& dir = *candidate;
    if (candidate == &temporary && dir == runtime) break;  // the same directory, tried already
    if (const auto unsafe = PrivateFolderUnsafe(dir)) {
      if (note && note->empty()) *note = dir + ": " + *unsafe + "; passed over for the run's own files";
      if (first) first = FileResult::Failure(FileStep::Open, EACCES, dir + ": " + *unsafe);
      continue;
    }
    RemoveFilesOfEndedRuns(dir, stem, suffix);
    std::string templ = dir + "/" + name;
    // mkostemps creates the file with O_EXCL and mode 0600, retrying other names itself.
    const int created = ::mkostemps(templ.data(), int(suffix.size()), O_CLOEXEC);
    if (created >= 0) {
      MarkPrivateFileInUse(created);
      *fd = created;
      *path = templ;
      return {};
    }
    if (first) first = SystemFailure(FileStep::Open, errno, dir + "/" + name);
  }
  return first;
}

}  // namespace klv5
