// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/crash_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

namespace klv5 {
namespace {

// Keeps up to four cleanup functions and one file name in static storage, so the crash path needs
// no allocation. Normal code fills them in; RunEmergencyCleanups goes through them once while the
// process is dying. The atomic slots and the armed flag tell it which entries are complete.
constexpr std::size_t kMaxCleanups = 4;
std::atomic<EmergencyCleanup> g_cleanups[kMaxCleanups];
std::atomic<bool> g_cleanedUp{false};

// The file to remove: a name in a directory held open, so that no path is built in the
// handler and a change of the current directory does not matter.
struct CrashFile {
  std::atomic<bool> armed{false};
  int directory = -1;
  char name[256] = {};
};
CrashFile g_crashFile;

}  // namespace

void AddEmergencyCleanup(EmergencyCleanup cleanup) {
  for (auto& slot : g_cleanups) {
    if (slot.load() == cleanup) return;
  }
  for (auto& slot : g_cleanups) {
    EmergencyCleanup empty = nullptr;
    if (slot.compare_exchange_strong(empty, cleanup)) return;
  }
}

void RemoveFileOnCrash(std::string_view path) {
  // Disarmed while the directory and name change, so a crash in between removes nothing rather
  // than a mix of old and new.
  g_crashFile.armed.store(false);
  if (g_crashFile.directory >= 0) ::close(g_crashFile.directory);
  const std::size_t slash = path.rfind('/');
  // "a/b.tmp" gives directory "a", "/b.tmp" gives "/", and "b.tmp" gives ".".
  const std::string directory = slash == std::string_view::npos ? std::string(".")
                                : slash == 0                    ? std::string("/")
                                                                : std::string(path.substr(0, slash));
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  g_crashFile.directory = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  // A path ending in a slash, or a name over 255 bytes, stays disarmed.
  if (g_crashFile.directory < 0 || name.empty() || name.size() >= sizeof g_crashFile.name) return;
  std::memcpy(g_crashFile.name, name.data(), name.size());
  g_crashFile.name[name.size()] = '\0';
  g_crashFile.armed.store(true);
}

void ForgetFileOnCrash() { g_crashFile.armed.store(false); }

void RunEmergencyCleanups() {
  // Set before any cleanup runs, so a crash inside one cannot start them again.
  if (g_cleanedUp.exchange(true)) return;
  for (auto& slot : g_cleanups) {
    if (const EmergencyCleanup cleanup = slot.load()) cleanup();
  }
  if (g_crashFile.armed.exchange(false)) ::unlinkat(g_crashFile.directory, g_crashFile.name, 0);
}

}  // namespace klv5
