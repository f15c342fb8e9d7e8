// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/menu_trail.h"

#include <cstdint>
#include <vector>

#include "platform/pc/host_files.h"

namespace klv5 {
namespace {

struct Trail {
  std::string path;
  std::vector<int> entries;
};

Trail& TheTrail() {
  static Trail trail;
  return trail;
}

void Write() {
  const Trail& t = TheTrail();
  std::string line;
  for (std::size_t i = 0; i < t.entries.size(); ++i) line += (i ? " " : "") + std::to_string(t.entries[i]);
  line += "\n";
  // A trail that cannot be written is only a restart that starts at the top.
  WriteFileAtomically(t.path, std::vector<std::uint8_t>(line.begin(), line.end()));
}

}  // namespace

void SetMenuTrailFile(std::string path) {
  TheTrail() = Trail{std::move(path), {}};
  if (!TheTrail().path.empty()) Write();
}

void MenuTrailEnter(int entry) {
  if (TheTrail().path.empty()) return;
  TheTrail().entries.push_back(entry);
  Write();
}

void MenuTrailLeave() {
  if (TheTrail().path.empty() || TheTrail().entries.empty()) return;
  TheTrail().entries.pop_back();
  Write();
}

}  // namespace klv5
