// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/launch/headless_launch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/backends/headless/headless_backend.h"
#include "platform/host/host_files.h"

namespace klv5 {

// Turns the options into a ready backend in a fixed order: script, dump directory, then the
// backend built from both. Every failure stops there, returning null with a reason in *why, which
// is written without a null check, so callers must pass a string.
std::unique_ptr<HeadlessBackend> OpenHeadlessBackend(const PlatformOptions& options, std::string* why) {
  HeadlessScript script;
  if (!options.scriptPath.empty()) {
    std::vector<std::uint8_t> text;
    if (const FileResult read = ReadWholeFile(options.scriptPath, text); !read) {
      *why = "cannot read the script " + options.scriptPath + ": " + std::strerror(read.error);
      return nullptr;
    }
    std::string error;
    auto parsed = ParseHeadlessScript(std::string(text.begin(), text.end()), &error);
    if (!parsed) {
      *why = "script " + options.scriptPath + ":" + error;
      return nullptr;
    }
    script = std::move(*parsed);
  }
  if (!options.dumpDir.empty()) {
    struct stat st {};
    // An existing path of whatever kind skips mkdir, which makes only the last component: for a/b
    // with a missing, it fails.
    if (::stat(options.dumpDir.c_str(), &st) != 0 && ::mkdir(options.dumpDir.c_str(), 0777) != 0) {
      *why = "cannot create the dump directory " + options.dumpDir + ": " + std::strerror(errno);
      return nullptr;
    }
    // Looked at again because st holds nothing useful after a failed first stat, and because an
    // existing path may be a plain file.
    if (::stat(options.dumpDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      *why = "the dump directory " + options.dumpDir + " is not a directory";
      return nullptr;
    }
  } else if (script.TakesSnapshots()) {
    *why = "the script takes snapshots but no --dump-dir was given";
    return nullptr;
  }
  auto headless = std::make_unique<HeadlessBackend>(std::move(script), options.dumpDir);
  headless->SetAudioOut(options.audioOut);
  return headless;
}

}  // namespace klv5
