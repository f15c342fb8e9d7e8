// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc/dos_file_places.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/pc/crash_cleanup.h"
#include "platform/pc/host_files.h"

namespace klv5 {
namespace {

// Holds the process-wide record of where DOS names lead on the host: a write directory and a list
// of private names, each with at most one current file. A name is made private first, then given a
// file, and stays private after losing it. The file created last is also handed to the crash
// cleanup, which remembers one at a time.
struct PrivateFile {
  std::string name;  // in lower case
  std::string path;  // empty while the name has no file
};

struct FilePlaces {
  std::string writeDirectory;
  bool writeDirectoryUsed = false;
  std::vector<PrivateFile> privateFiles;
};

FilePlaces& Places() {
  static FilePlaces places;
  return places;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: tolower is undefined for negative values, which a plain char above 0x7F can
  // be.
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

}  // namespace

// Trailing slashes go, but the root keeps its own: "/tmp/a//" becomes "/tmp/a" and "/" stays.
void SetWriteDirectory(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  Places().writeDirectory = std::move(dir);
  Places().writeDirectoryUsed = false;
}

const std::string& WriteDirectory() { return Places().writeDirectory; }

bool WriteDirectoryUsed() { return Places().writeDirectoryUsed; }

void NoteWriteDirectoryUsed() {
  if (!Places().writeDirectory.empty()) Places().writeDirectoryUsed = true;
}

std::string DirectoryForNewFiles() {
  const std::string& dir = Places().writeDirectory;
  if (dir.empty()) return dir;
  // A directory that cannot be made shows when the file in it is opened.
  CreateDirectories(dir, 0700);
  Places().writeDirectoryUsed = true;
  return dir;
}

void MakeNamePrivate(std::string_view name) {
  // Adding can move the list's elements, so no pointer from FindPrivate may be kept across this
  // call.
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
  // Without a dot the position is npos, and the stem is the whole name.
  const std::string_view stem = std::string_view(f->name).substr(0, dot);
  const std::string_view suffix = dot == std::string::npos ? std::string_view() : std::string_view(f->name).substr(dot);
  int fd = -1;
  std::string path;
  if (const FileResult created = CreatePrivateFile(stem, suffix, &fd, &path); !created) {
    errno = created.error;
    return {};
  }
  ::close(fd);
  // Only reached once the new file exists, so a failed creation leaves the earlier file and its
  // path in place.
  if (!f->path.empty()) ::unlink(f->path.c_str());  // the name's earlier file is not needed again
  f->path = path;
  RemoveFileOnCrash(path);
  return path;
}

void ForgetPrivateFile(std::string_view name) {
  // Nothing is unlinked here; only the record and the crash cleanup let go of the file.
  if (PrivateFile* f = FindPrivate(name); f && !f->path.empty()) {
    f->path.clear();
    ForgetFileOnCrash();
  }
}

void RemovePrivateFiles() {
  bool removed = false;
  for (PrivateFile& f : Places().privateFiles) {
    if (f.path.empty()) continue;
    ::unlink(f.path.c_str());
    f.path.clear();
    removed = true;
  }
  if (removed) ForgetFileOnCrash();
}

void ResetFilePlaces() {
  // Must come before the reset, which discards the paths needed to unlink the files.
  RemovePrivateFiles();
  Places() = FilePlaces{};
}

}  // namespace klv5
