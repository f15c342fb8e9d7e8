// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/private_file_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <vector>

namespace klv5 {
namespace {

// The process id in `name` when it is STEM-PID-XXXXXX plus `suffix`; 0 otherwise.
pid_t RunOfName(std::string_view name, std::string_view stem, std::string_view suffix) {
  constexpr std::size_t kUnique = 6;  // the X's mkostemps fills
  if (name.size() < stem.size() + suffix.size() + 3 + kUnique || !name.starts_with(stem) || !name.ends_with(suffix))
    return 0;
  std::string_view middle = name.substr(stem.size(), name.size() - stem.size() - suffix.size());
  if (middle.size() < 3 + kUnique || middle.front() != '-' || middle[middle.size() - kUnique - 1] != '-') return 0;
  for (const char c : middle.substr(middle.size() - kUnique))
    if (!std::isalnum(static_cast<unsigned char>(c))) return 0;
  const std::string_view digits = middle.substr(1, middle.size() - kUnique - 2);
  if (digits.empty() || digits.size() > 9) return 0;
  pid_t pid = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

bool ProcessExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

std::optional<std::string> PrivateFolderUnsafe(const std::string& dir) {
#if defined(__EMSCRIPTEN__)
  // In the browser the file system is the page's own, in its memory: there is no other user,
  // and its folders carry no sticky bit.
  (void)dir;
  return std::nullopt;
#else
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return "owned by another user";
  if (!(st.st_mode & S_ISVTX)) {
    if (st.st_mode & S_IWOTH) return "writable by every user, without the sticky bit";
    if (st.st_mode & S_IWGRP) return "writable by its group, without the sticky bit";
  }
  return std::nullopt;
#endif
}

int RemoveFilesOfEndedRuns(const std::string& dir, std::string_view stem, std::string_view suffix) {
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  std::vector<std::string> ended;
  if (const int listFd = ::dup(dirFd); listFd >= 0) {
    if (DIR* list = ::fdopendir(listFd)) {
      while (const dirent* e = ::readdir(list)) {
        const pid_t pid = RunOfName(e->d_name, stem, suffix);
        if (pid > 0 && pid != ::getpid() && !ProcessExists(pid)) ended.emplace_back(e->d_name);
      }
      ::closedir(list);
    } else {
      ::close(listFd);
    }
  }
  int removed = 0;
  for (const std::string& name : ended) {
    // Opened without following a link and without waiting; looked at through the descriptor.
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {
    }, named{};
    const bool ours = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid();
    // Nobody holds it: no live run of another PID namespace has it open.
    if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino && ::unlinkat(dirFd, name.c_str(), 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::close(dirFd);
  return removed;
}

void MarkPrivateFileInUse(int fd) { ::flock(fd, LOCK_SH | LOCK_NB); }

}  // namespace klv5
