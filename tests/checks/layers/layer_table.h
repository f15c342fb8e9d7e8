// SPDX-License-Identifier: GPL-2.0-or-later
// The layers of the tree and the includes each may make. A folder may include its own
// headers and those of the folders listed for it; nothing else of the project. System
// headers are free except for the host APIs named for the folders that must not use them.
#pragma once

#include <string>
#include <vector>

namespace klv5::layers {

struct Layer {
  std::string folder;                    // from the root, e.g. "platform/pc"; or one file, "app/main.cpp"
  std::vector<std::string> mayInclude;   // folders below it that it may include
  bool program = false;                  // a program folder: no backend, no host API
  std::vector<std::string> hostHeaders;  // system headers (prefixes) this folder may use among the guarded ones
};

// Every folder that holds code, bottom up. Subfolders of a listed folder that are not
// listed themselves belong to it. A row may name one file (a path ending in .h or .cpp): the
// file is then a layer of its own, which a folder's row does not cover; who may include it
// names it.
const std::vector<Layer>& LayerTable();

// System headers that only the folders that declare them may include: the host's file,
// process and terminal APIs, SDL, libopenmpt, emscripten.
const std::vector<std::string>& GuardedSystemHeaders();

}  // namespace klv5::layers
