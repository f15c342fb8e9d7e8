// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/checks/layers/layer_check.h"

#include <algorithm>
#include <fstream>
#include <regex>

namespace klv5::layers {
namespace {

namespace fs = std::filesystem;

// Checks the include lines of a source tree against a table of layers. CheckLayers takes the
// sorted list from SourceFiles and hands each file to CheckFile, which finds the file's own layer
// and tests its includes against what that layer allows. Breaches gather in one vector instead of
// stopping the run, and Describe turns them into text. Paths are compared as plain strings
// relative to the root with forward slashes, so table rows must be spelled the same way.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// `path` lies in `folder` or below it.
bool InFolder(const std::string& path, const std::string& folder) {
  // The added slash keeps "services2/a.h" out of the folder "services".
  return path == folder || StartsWith(path, folder + "/");
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  // The size test comes first because the subtraction would wrap for a string shorter than the
  // suffix.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool IsSource(const std::string& name) { return EndsWith(name, ".h") || EndsWith(name, ".cpp"); }

// `path` belongs to the row: the row's file itself, or a file in the row's folder or below it.
bool InRow(const std::string& path, const std::string& row) {
  return IsSource(row) ? path == row : InFolder(path, row);
}

// The layer that holds `path`: the narrowest row of the table that contains it, a file's own
// row before its folder's.
const Layer* LayerOf(const std::string& path, const std::vector<Layer>& table) {
  const Layer* best = nullptr;
  for (const Layer& l : table) {
    if (!InRow(path, l.folder)) continue;
    // For "platform/dos/pc.h" the row "platform/dos" beats "platform" by length, and a row naming
    // the file beats both. On equal terms the earlier row stays.
    const bool narrower = !best || (IsSource(l.folder) && !IsSource(best->folder)) ||
                          (IsSource(l.folder) == IsSource(best->folder) && l.folder.size() > best->folder.size());
    if (narrower) best = &l;
  }
  return best;
}

// A folder entry allows the rows below it but for files with rows of their own: those must be
// named.
bool AllowsLayer(const std::vector<std::string>& list, const std::string& row) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
    // The entry "platform" allows the row "platform/dos", but a row "platform/dos/pc.h" needs its
    // own name or "*".
    return entry == "*" || entry == row || (!IsSource(row) && InFolder(row, entry));
  });
}

bool AllowsHeader(const std::vector<std::string>& list, const std::string& header) {
  // Entries are plain prefixes: "sys/" admits "sys/stat.h".
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& entry) { return entry == "*" || StartsWith(header, entry); });
}

std::string Joined(const std::vector<std::string>& list) {
  if (list.empty()) return "nothing";
  std::string out;
  for (const std::string& s : list) out += (out.empty() ? "" : ", ") + s;
  return out;
}

void CheckFile(const fs::path& root, const std::string& rel, const std::vector<Layer>& table,
               std::vector<Violation>& out) {
  // Group 1 is the opening delimiter, which tells quoted from angle includes; group 2 is the
  // header's path. Being static, the pattern is compiled once for all files.
  static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  const Layer* own = LayerOf(rel, table);
  std::ifstream in(root / rel);
  std::string text;
  int lineNo = 0;
  if (!own) {
    out.push_back({rel, 0, "", "the file lies outside every layer of the table"});
    return;
  }
  while (std::getline(in, text)) {
    ++lineNo;
    std::smatch m;
    if (!std::regex_search(text, m, include)) continue;
    const bool quoted = m[1] == "\"";
    const std::string header = m[2];
    if (!quoted) {
      // Only headers that start with a guarded prefix are restricted; other angle includes pass.
      const bool guarded = std::any_of(GuardedSystemHeaders().begin(), GuardedSystemHeaders().end(),
                                       [&](const std::string& g) { return StartsWith(header, g); });
      if (guarded && !AllowsHeader(own->hostHeaders, header)) {
        out.push_back({rel, lineNo, "<" + header + ">",
                       own->folder + " may not use this host API (" +
                           (own->program ? "a program folder" : "its layer") + " may use: " + Joined(own->hostHeaders) +
                           ")"});
      }
      continue;
    }
    if (header.find('/') == std::string::npos) continue;  // beside the file itself
    const Layer* target = LayerOf(header, table);
    // Comparing pointers is enough, since both layers come from the same table.
    if (target == own) continue;
    // Tested before the null check below, so a layer with "*" may also include headers that no row
    // covers.
    if (AllowsLayer(own->mayInclude, "*")) continue;
    if (!target) {
      out.push_back({rel, lineNo, "\"" + header + "\"", "the header lies outside every layer of the table"});
      continue;
    }
    if (!AllowsLayer(own->mayInclude, target->folder)) {
      out.push_back(
          {rel, lineNo, "\"" + header + "\"",
           own->folder + " may not include " + target->folder + " (it may include: " + Joined(own->mayInclude) + ")"});
    }
  }
}

}  // namespace

std::vector<std::string> SourceFiles(const fs::path& root) {
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    // Build trees are skipped only directly under the root, while folders starting with a dot are
    // skipped at every depth.
    const bool buildTree = it.depth() == 0 && StartsWith(name, "build");
    if (it->is_directory() && (buildTree || StartsWith(name, "."))) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && IsSource(name)) files.push_back(fs::relative(it->path(), root).generic_string());
  }
  // Directory iteration has no fixed order; sorting keeps reports the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<Violation> CheckLayers(const fs::path& root, const std::vector<Layer>& table) {
  std::vector<Violation> out;
  for (const std::string& f : SourceFiles(root)) CheckFile(root, f, table, out);
  return out;
}

std::string Describe(const std::vector<Violation>& violations) {
  std::string out;
  for (const Violation& v : violations) {
    out += v.file + ":" + std::to_string(v.line) + ": ";
    if (!v.include.empty()) out += "#include " + v.include + ": ";
    out += v.why + "\n";
  }
  return out;
}

}  // namespace klv5::layers
