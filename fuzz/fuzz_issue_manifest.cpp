// SPDX-License-Identifier: GPL-2.0-or-later
// The manifest as `klvpack build` reads it: any bytes as issue.toml, in a scratch directory
// beside small fixed sources (see small_sources.h), built and written as `klvpack build`
// does. A build that fails says where in the manifest; one that succeeds writes files that
// read back as built and that `klvpack check` passes: a content file the reader takes and,
// when there is music, a module image the reader's check passes.
//
// The manifest names files, and a fuzzed one could name a device or a huge file anywhere, so
// a manifest with a string that names an existing file outside the scratch directory and the
// system's console fonts is left out.
#include <toml++/toml.h>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/small_sources.h"
#include "tools/assemble/issue_build.h"
#include "tools/inspect/issue_check.h"
#include "tools/inspect/issue_files.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTarget = "fuzz_issue_manifest";
constexpr const char* kConsoleFonts = "/usr/share/consolefonts";

bool Inside(const fs::path& path, const fs::path& dir) {
  return std::mismatch(dir.begin(), dir.end(), path.begin(), path.end()).first == dir.end();
}

// Whether every string of the manifest, taken as a path from `dir`, names nothing or
// something inside `dir` or the console fonts.
bool NamesOnlySafeFiles(const toml::node& node, const fs::path& dir) {
  if (const toml::table* t = node.as_table()) {
    for (const auto& [key, value] : *t)
      if (!NamesOnlySafeFiles(value, dir)) return false;
    return true;
  }
  if (const toml::array* a = node.as_array()) {
    for (const toml::node& value : *a)
      if (!NamesOnlySafeFiles(value, dir)) return false;
    return true;
  }
  const auto text = node.value<std::string>();
  if (!text) return true;
  const fs::path path = fs::path(*text).is_absolute() ? fs::path(*text) : dir / *text;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status)) return true;  // nothing there to open
  const fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return false;
  return Inside(real, dir) || Inside(real, kConsoleFonts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace klv5;
  using fuzz::Check;
  static const fuzz::ScratchDir scratch;
  static const fs::path dir = [] {
    fuzz::WriteSmallIssueSources(scratch.Path());
    return fs::canonical(scratch.Path());
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    if (!NamesOnlySafeFiles(toml::parse(text), dir)) return 0;
  } catch (const toml::parse_error&) {
    // The build reports it.
  }
  scratch.Write("issue.toml", data, size);
  const std::string manifest = (dir / "issue.toml").string();

  std::string error;
  const std::optional<BuiltIssue> issue = BuildIssue(dir.string(), &error);
  if (!issue) {
    Check(error.compare(0, manifest.size() + 1, manifest + ":") == 0 && error.size() > manifest.size() + 1, kTarget,
          "the failure '" + error + "' does not say where in the manifest");
    return 0;
  }
  const std::string out = (dir / "out").string();
  Check(WriteBuiltIssue(*issue, out, &error), kTarget, "the built issue cannot be written: " + error);
  std::optional<IssueFiles> files = ReadIssueFiles(out, &error);
  Check(files.has_value(), kTarget, "the written issue cannot be read back: " + error);
  Check(files->content == issue->content && files->moduleImage == issue->moduleImage, kTarget,
        "the written issue reads back as other files");
  for (const IssueFinding& finding : CheckIssue(*files)) {
    if (!files->hasModule && finding.text == "music: no klv5.s3m; the reader needs one")
      continue;  // a warning of the build
    Check(!finding.error, kTarget, "the built issue fails its check: " + finding.text);
  }
  std::error_code ec;
  fs::remove_all(out, ec);
  return 0;
}
