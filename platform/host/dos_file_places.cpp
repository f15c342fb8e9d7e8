// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/dos_file_places.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/host/crash_cleanup.h"
#include "platform/host/host_files.h"

namespace klv5 {
namespace {

struct PrivateFile {
  std::string name;  // in lower case
  std::string path;  // empty while the name has no file
  int fd = -1;       // the descriptor the file was created with, kept open while it has one
};

struct FilePlaces {
  std::string writeDirectory;
  bool writeDirectoryUsed = false;
  std::string writeDirectoryFailure;  // why it could not be made, the first time it could not
  std::vector<PrivateFile> privateFiles;
  std::string privateFileNote;
};

FilePlaces& Places() {
  static FilePlaces places;
  return places;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

PrivateFile* FindPrivate(std::string_view name) {
  const std::string lower = Lower(name);
  for (PrivateFile& f : Places().privateFiles) {
    if (f.name == lower) return &f;
  }
  return nullptr;
}

// Removes the private file's name, only while it still names the file the descriptor holds
// (never another file put there since), and closes the descriptor.
void DropPrivateFile(PrivateFile& f) {
  if (!f.path.empty() && f.fd >= 0) {
    struct stat named {
    }, held{};
    if (::lstat(f.path.c_str(), &named) == 0 && ::fstat(f.fd, &held) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      ::unlink(f.path.c_str());
  }
  if (f.fd >= 0) ::close(f.fd);
  f.fd = -1;
  f.path.clear();
}

}  // namespace

void SetWriteDirectory(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  Places().writeDirectory = std::move(dir);
  Places().writeDirectoryUsed = false;
  Places().writeDirectoryFailure.clear();
}

const std::string& WriteDirectory() { return Places().writeDirectory; }

bool WriteDirectoryUsed() { return Places().writeDirectoryUsed; }

void NoteWriteDirectoryUsed() {
  if (!Places().writeDirectory.empty()) Places().writeDirectoryUsed = true;
}

std::string DirectoryForNewFiles() {
  const std::string& dir = Places().writeDirectory;
  if (dir.empty()) return dir;
  // A directory that cannot be made shows when the file in it is opened; why, at the end.
  if (const FileResult made = CreateDirectories(dir, 0700); !made) {
    if (Places().writeDirectoryFailure.empty()) Places().writeDirectoryFailure = made.message;
    return dir;
  }
  Places().writeDirectoryUsed = true;
  return dir;
}

const std::string& WriteDirectoryFailure() { return Places().writeDirectoryFailure; }

void MakeNamePrivate(std::string_view name) {
  if (!FindPrivate(name)) Places().privateFiles.push_back({Lower(name), {}});
}

std::optional<std::string> PrivateFilePath(std::string_view name) {
  if (const PrivateFile* f = FindPrivate(name)) return f->path;
  return std::nullopt;
}

std::string CreatePrivateFileFor(std::string_view name) {
  PrivateFile* f = FindPrivate(name);
  if (!f) {
    errno = EINVAL;
    return {};
  }
  // klv5.tmp becomes klv5-PID-XXXXXX.tmp: the stem and the extension stay recognisable.
  const std::size_t dot = f->name.rfind('.');
  const std::string_view stem = std::string_view(f->name).substr(0, dot);
  const std::string_view suffix = dot == std::string::npos ? std::string_view() : std::string_view(f->name).substr(dot);
  int fd = -1;
  std::string path;
  if (const FileResult created = CreatePrivateFile(stem, suffix, &fd, &path, &Places().privateFileNote); !created) {
    Places().privateFileNote = created.message;
    errno = created.error;
    return {};
  }
  DropPrivateFile(*f);  // the name's earlier file is not needed again
  f->path = path;
  f->fd = fd;
  RemoveFileOnCrash(path);
  return path;
}

int ReopenPrivateFile(std::string_view name, int flags) {
  const PrivateFile* f = FindPrivate(name);
  if (!f || f->fd < 0) {
    errno = ENOENT;
    return -1;
  }
  // A description of its own (its own offset) where the system gives one for the descriptor;
  // else a copy of the descriptor, rewound.
  const std::string self = "/proc/self/fd/" + std::to_string(f->fd);
  const int fd = ::open(self.c_str(), (flags & O_ACCMODE) | O_NOCTTY | O_CLOEXEC);
  struct stat opened {
  }, held{};
  if (fd >= 0 && ::fstat(fd, &opened) == 0 && ::fstat(f->fd, &held) == 0 && opened.st_dev == held.st_dev &&
      opened.st_ino == held.st_ino)
    return fd;
  if (fd >= 0) ::close(fd);
  const int copy = ::fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
  if (copy >= 0) ::lseek(copy, 0, SEEK_SET);
  return copy;
}

int PrivateFileDescriptor(std::string_view name) {
  const PrivateFile* f = FindPrivate(name);
  return f ? f->fd : -1;
}

const std::string& PrivateFileNote() { return Places().privateFileNote; }

void ForgetPrivateFile(std::string_view name) {
  if (PrivateFile* f = FindPrivate(name); f && !f->path.empty()) {
    if (f->fd >= 0) ::close(f->fd);
    f->fd = -1;
    f->path.clear();
    ForgetFileOnCrash();
  }
}

bool RemovePrivateFile(std::string_view name) {
  PrivateFile* f = FindPrivate(name);
  if (!f || f->path.empty()) {
    errno = ENOENT;
    return false;
  }
  DropPrivateFile(*f);
  ForgetFileOnCrash();
  return true;
}

void RemovePrivateFiles() {
  bool removed = false;
  for (PrivateFile& f : Places().privateFiles) {
    if (f.path.empty()) continue;
    DropPrivateFile(f);
    removed = true;
  }
  if (removed) ForgetFileOnCrash();
}

void ResetFilePlaces() {
  RemovePrivateFiles();
  Places() = FilePlaces{};
}

}  // namespace klv5
