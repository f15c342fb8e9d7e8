// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/dos/issue_state_directory.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/dos/dos_files.h"
#include "platform/host/host_files.h"

namespace klv5 {
namespace {

// Works out a folder of its own for each issue and points the DOS layer's writes there when the
// current directory cannot be written. The path joins a state root, the program's name, the
// current directory's name and a hash of the data file. Without a usable root the path stays
// empty, which sets the same empty write directory as a writable issue gets.
std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && user->pw_dir[0] == '/') return user->pw_dir;
  return {};
}

std::string StateHome() {
  // A relative value is passed over, since the place would then move with the current directory.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') return state;
  const std::string home = HomeDirectory();
  return home.empty() ? home : home + "/.local/state";
}

// The last part of the current directory's path.
std::string CurrentDirectoryName() {
  std::string name;
  if (char* cwd = ::getcwd(nullptr, 0)) {
    const std::string path = cwd;
    std::free(cwd);
    // "/games/klv5" gives "klv5"; the root directory "/" gives an empty name, which the return
    // below replaces.
    name = path.substr(path.rfind('/') + 1);
  }
  return name.empty() ? "issue" : name;
}

}  // namespace

std::uint32_t DataFileHash(std::string_view dataFile) {
  std::uint32_t hash = 2166136261u;
  // Only a regular file: a FIFO under the name is not waited for.
  const int fd = ::open(DosFileName(dataFile).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return hash;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    unsigned char buffer[64 * 1024];
    ssize_t n;
    // An interrupted read returns -1: the inner loop then adds nothing and the read is tried
    // again.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
      for (ssize_t i = 0; i < n; ++i) hash = (hash ^ buffer[i]) * 16777619u;
    }
  }
  ::close(fd);
  return hash;
}

std::string IssueStateDirectory(std::string_view program, std::string_view dataFile) {
  const std::string base = StateHome();
  if (base.empty()) return base;
  // Eight digits and the terminating zero.
  char hash[9];
  std::snprintf(hash, sizeof hash, "%08x", unsigned(DataFileHash(dataFile)));
  return base + "/" + std::string(program) + "/" + CurrentDirectoryName() + "-" + hash;
}

void PlaceWritesOutsideReadOnlyIssue(std::string_view program, std::string_view dataFile) {
  if (DirectoryWritable(".")) {
    SetWriteDirectory({});
    return;
  }
  SetWriteDirectory(IssueStateDirectory(program, dataFile));
}

}  // namespace klv5
