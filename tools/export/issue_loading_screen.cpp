// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/export/issue_loading_screen.h"

#include "content/content_layout.h"
#include "platform/host/executable_payload.h"
#include "platform/host/host_files.h"
#include "tools/formats/source_limits.h"
#include "tools/inspect/issue_files.h"

namespace klv5 {

// Tries two programs in the issue's folder in turn and returns the first screen found, dropping
// the reason when a try fails.
std::optional<std::vector<std::uint8_t>> IssueLoadingScreen(const std::string& issueDir) {
  std::vector<std::uint8_t> screen(kLoadingScreenBytes);
  if (const auto exe = FindIssueFile(issueDir, "klv5.exe")) {
    std::vector<std::uint8_t> file;
    std::string ignored;
    // An unreadable or too short file falls through to the second try; one of 4,000 bytes gives
    // bytes 480 to 3,999.
    if (ReadRegularFile(*exe, file, kReaderProgramLimit).Report(&ignored) && file.size() >= kLoadingScreenBytes)
      return std::vector<std::uint8_t>(file.end() - long(kLoadingScreenBytes), file.end());
  }
  const auto reader = FindIssueFile(issueDir, "klv5");
  // The call gets only a pointer and a length, so `screen` must already have its full size.
  if (reader && ReadExecutablePayload(*reader, screen.data(), screen.size())) return screen;
  return std::nullopt;
}

}  // namespace klv5
