// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/export/staged_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/host/host_files.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// A directory descriptor, closed when it goes.
class DirFd {
 public:
  explicit DirFd(int fd) : fd_(fd) {}
  ~DirFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirFd(const DirFd&) = delete;
  DirFd& operator=(const DirFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string Reason(int error) { return std::strerror(error); }

// What stands under a name, for a message: "a link", "a FIFO", ...
const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "a file";
}

// The names in the directory `fd`, without . and ..; false with errno set when it cannot be read.
bool Names(int fd, std::vector<std::string>* names) {
  const int copy = ::dup(fd);
  if (copy < 0) return false;
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    const int error = errno;
    ::close(copy);
    errno = error;
    return false;
  }
  ::rewinddir(dir);
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  const int error = errno;
  ::closedir(dir);
  errno = error;
  return error == 0;
}

// Whether everything under the directory `from` (the temporary folder) can be moved into the
// directory `to`: a file's name is free or held by anything but a folder, a folder's name is
// free or a real folder. `shown` is `to` as the user knows it.
bool CanMerge(int from, int to, const std::string& shown, std::string* error) {
  std::vector<std::string> names;
  if (!Names(from, &names)) {
    if (error) *error = shown + ": " + Reason(errno);
    return false;
  }
  for (const std::string& name : names) {
    const std::string path = shown + "/" + name;
    struct stat made {
    }, there{};
    if (::fstatat(from, name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) {
      if (error) *error = path + ": " + Reason(errno);
      return false;
    }
    if (::fstatat(to, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      if (error) *error = path + ": " + Reason(errno);
      return false;
    }
    if (!S_ISDIR(made.st_mode)) {
      if (S_ISDIR(there.st_mode)) {
        if (error) *error = path + ": a folder stands where the export writes a file; nothing was written";
        return false;
      }
      continue;
    }
    if (!S_ISDIR(there.st_mode)) {
      if (error) {
        *error = path + ": " + KindOf(there.st_mode) + ", not a folder; the export writes a folder there" +
                 (S_ISLNK(there.st_mode) ? " and nothing through a link" : "") + ", so nothing was written";
      }
      return false;
    }
    const DirFd sub(::openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const DirFd target(::openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.get() < 0 || target.get() < 0) {
      if (error) *error = path + ": " + Reason(errno);
      return false;
    }
    if (!CanMerge(sub.get(), target.get(), path, error)) return false;
  }
  return true;
}

// Moves everything under `from` into `to`, as CanMerge checked it; the folders of `from`
// that were merged are removed.
bool Merge(int from, int to, const std::string& shown, std::string* error) {
  std::vector<std::string> names;
  if (!Names(from, &names)) {
    if (error) *error = shown + ": " + Reason(errno);
    return false;
  }
  for (const std::string& name : names) {
    const std::string path = shown + "/" + name;
    struct stat made {
    }, there{};
    const bool folder = ::fstatat(from, name.c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(made.st_mode);
    const bool exists = ::fstatat(to, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (folder && exists) {
      // Opened without following a link: one put there since the check is refused.
      const DirFd sub(::openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      const DirFd target(::openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.get() < 0 || target.get() < 0) {
        if (error) *error = path + ": " + Reason(errno);
        return false;
      }
      if (!Merge(sub.get(), target.get(), path, error)) return false;
      ::unlinkat(from, name.c_str(), AT_REMOVEDIR);
      continue;
    }
    if (::renameat(from, name.c_str(), to, name.c_str()) != 0) {
      if (error) *error = path + ": " + Reason(errno);
      return false;
    }
  }
  return true;
}

}  // namespace

StagedOutput::StagedOutput(std::string outputDir) : outputDir_(std::move(outputDir)) {
  while (outputDir_.size() > 1 && outputDir_.back() == '/') outputDir_.pop_back();
}

StagedOutput::~StagedOutput() {
  if (staging_.empty()) return;
  // Once committed, the folder is gone (renamed) or empty (merged).
  if (committed_) {
    ::rmdir(staging_.c_str());
    return;
  }
  std::error_code ec;
  fs::remove_all(staging_, ec);
}

bool StagedOutput::Open(std::string* error) {
  if (outputDir_.empty()) {
    if (error) *error = "no output folder given";
    return false;
  }
  struct stat st {};
  fs::path beside;  // the folder that holds the output folder
  std::string leaf;
  if (::lstat(outputDir_.c_str(), &st) == 0) {
    // An existing output folder (or a link the user made to one) is merged into where it is.
    char* real = ::realpath(outputDir_.c_str(), nullptr);
    if (!real || ::stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) {
      const int reason = errno;
      std::free(real);
      struct stat own {};
      ::lstat(outputDir_.c_str(), &own);
      if (error) {
        *error = outputDir_ + ": " +
                 (S_ISLNK(own.st_mode) && reason == ENOENT ? std::string("a link that leads nowhere")
                                                           : std::string(KindOf(own.st_mode)) + ", not a folder");
      }
      return false;
    }
    const fs::path resolved(real);
    std::free(real);
    beside = resolved.parent_path();
    leaf = resolved == resolved.root_path() ? "root" : resolved.filename().string();
  } else if (errno == ENOENT) {
    const fs::path path(outputDir_);
    beside = path.has_parent_path() ? path.parent_path() : fs::path(".");
    leaf = path.filename().string();
    if (!CreateDirectories(beside.string(), 0777).Report(error)) return false;
  } else {
    if (error) *error = outputDir_ + ": " + Reason(errno);
    return false;
  }
  std::string name = (beside / (leaf + ".klv5-export-XXXXXX")).string();
  if (!::mkdtemp(name.data())) {
    if (error)
      *error = beside.string() + ": no room for a temporary folder beside " + outputDir_ + ": " + Reason(errno);
    return false;
  }
  staging_ = name;
  // A new output folder is the temporary one renamed: it gets the permissions a folder made
  // by mkdir would have.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(staging_.c_str(), 0777 & ~mask);
  return true;
}

std::string StagedOutput::Shown(const std::string& path) const {
  if (staging_.empty()) return path;
  if (path == staging_) return outputDir_;
  if (path.size() > staging_.size() && path.compare(0, staging_.size(), staging_) == 0 && path[staging_.size()] == '/')
    return outputDir_ + path.substr(staging_.size());
  return path;
}

std::vector<std::string> StagedOutput::Shown(const std::vector<std::string>& paths) const {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const std::string& p : paths) out.push_back(Shown(p));
  return out;
}

std::string StagedOutput::ShownMessage(std::string message) const {
  if (staging_.empty()) return message;
  for (std::size_t at = message.find(staging_); at != std::string::npos;
       at = message.find(staging_, at + outputDir_.size()))
    message.replace(at, staging_.size(), outputDir_);
  return message;
}

bool StagedOutput::Commit(std::string* error) {
  if (staging_.empty()) {
    if (error) *error = outputDir_ + ": the export's temporary folder was never made";
    return false;
  }
  struct stat st {};
  if (::lstat(outputDir_.c_str(), &st) != 0 && errno == ENOENT) {
    if (::rename(staging_.c_str(), outputDir_.c_str()) == 0) {
      committed_ = true;
      return true;
    }
    if (errno != EEXIST && errno != ENOTEMPTY) {
      if (error) *error = outputDir_ + ": " + Reason(errno);
      return false;
    }
  }
  const DirFd from(::open(staging_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const DirFd to(::open(outputDir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (from.get() < 0 || to.get() < 0) {
    if (error) *error = outputDir_ + ": " + Reason(errno);
    return false;
  }
  if (!CanMerge(from.get(), to.get(), outputDir_, error) || !Merge(from.get(), to.get(), outputDir_, error))
    return false;
  committed_ = true;
  return true;
}

}  // namespace klv5
