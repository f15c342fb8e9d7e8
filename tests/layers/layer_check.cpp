// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/layers/layer_check.h"

#include <algorithm>
#include <fstream>
#include <regex>

namespace klv5::layers {
namespace {

namespace fs = std::filesystem;

// Text shorter than the prefix compares unequal rather than failing, so an empty path or header
// name is fine here.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// `path` lies in `folder` or below it.
bool InFolder(const std::string& path, const std::string& folder) {
  // The added slash keeps apart folders whose names begin alike: "platform/pc" holds
  // "platform/pc/pc.h" but would not hold "platform/pcx/a.h".
  return path == folder || StartsWith(path, folder + "/");
}

// The layer that holds `path`: the longest folder of the table that contains it.
const Layer* LayerOf(const std::string& path, const std::vector<Layer>& table) {
  const Layer* best = nullptr;
  for (const Layer& l : table) {
    // A nested layer beats the one around it, whatever their order in the table; between equal
    // folders the first stays.
    if (InFolder(path, l.folder) && (!best || l.folder.size() > best->folder.size())) best = &l;
  }
  return best;
}

// Folder entries match whole path parts, so "platform/backends" admits "platform/backends/window";
// header entries are plain prefixes, so "SDL" admits "SDL.h". An empty list admits nothing.
bool Allows(const std::vector<std::string>& list, const std::string& item, bool byFolder) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
    return entry == "*" || (byFolder ? InFolder(item, entry) : StartsWith(item, entry));
  });
}

std::string Joined(const std::vector<std::string>& list) {
  if (list.empty()) return "nothing";
  std::string out;
  for (const std::string& s : list) out += (out.empty() ? "" : ", ") + s;
  return out;
}

void CheckFile(const fs::path& root, const std::string& rel, const std::vector<Layer>& table,
               std::vector<Violation>& out) {
  // Group 1 is the opening quote or bracket, which tells the two kinds of include apart; group 2
  // is the name without its marks.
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
      const bool guarded = std::any_of(GuardedSystemHeaders().begin(), GuardedSystemHeaders().end(),
                                       [&](const std::string& g) { return StartsWith(header, g); });
      // Only guarded headers need permission: <vector> passes everywhere, while <sys/stat.h>
      // matches the guarded "sys/" and must be in the layer's own list.
      if (guarded && !Allows(own->hostHeaders, header, false)) {
        out.push_back({rel, lineNo, "<" + header + ">",
                       own->folder + " may not use this host API (" + (own->program ? "a program folder" : "its layer") +
                           " may use: " + Joined(own->hostHeaders) + ")"});
      }
      continue;
    }
    if (header.find('/') == std::string::npos) continue;  // beside the file itself
    const Layer* target = LayerOf(header, table);
    // Both pointers point into the same table, so comparing addresses is enough to recognise a
    // layer's own headers.
    if (target == own) continue;
    // Only a "*" entry matches here. This comes before the null test so that such a layer may also
    // include headers that no layer holds.
    if (Allows(own->mayInclude, "*", true)) continue;
    if (!target) {
      out.push_back({rel, lineNo, "\"" + header + "\"", "the header lies outside every layer of the table"});
      continue;
    }
    if (!Allows(own->mayInclude, target->folder, true)) {
      out.push_back({rel, lineNo, "\"" + header + "\"",
                     own->folder + " may not include " + target->folder + " (it may include: " +
                         Joined(own->mayInclude) + ")"});
    }
  }
}

}  // namespace

std::vector<Violation> CheckLayers(const fs::path& root, const std::vector<Layer>& table) {
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (StartsWith(name, "build") || StartsWith(name, "."))) {
      // The continue alone would skip just the folder's own entry; this stops the iterator from
      // going down into it.
      it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    // Forward slashes on every host, as in the table's folder names.
    if (it->is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(fs::relative(it->path(), root).generic_string());
  }
  // Directory iteration has no fixed order; sorting makes the report the same from run to run.
  std::sort(files.begin(), files.end());
  std::vector<Violation> out;
  for (const std::string& f : files) CheckFile(root, f, table, out);
  return out;
}

std::string Describe(const std::vector<Violation>& violations) {
  std::string out;
  for (const Violation& v : violations) {
    out += v.file + ":" + std::to_string(v.line) + ": ";
    // Empty for a file outside every layer, which then reads "newfolder/a.cpp:0: the file lies
    // outside...".
    if (!v.include.empty()) out += "#include " + v.include + ": ";
    out += v.why + "\n";
  }
  return out;
}

}  // namespace klv5::layers
