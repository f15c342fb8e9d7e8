// SPDX-License-Identifier: GPL-2.0-or-later
// Reads every #include of the project's sources and reports those that the layer table does
// not allow: a layer that includes one above it or beside it, a program folder or the PC
// that reaches a host API, a file outside every layer.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/layers/layer_table.h"

namespace klv5::layers {

struct Violation {
  std::string file;  // from the root
  int line = 0;
  std::string include;
  std::string why;
};

// The violations in the C++ sources (.h, .cpp) under `root`, in file and line order. Build
// directories (any folder whose name starts with "build") and hidden folders are skipped.
std::vector<Violation> CheckLayers(const std::filesystem::path& root, const std::vector<Layer>& table = LayerTable());

// "file:line: #include <x>: why", one a line.
std::string Describe(const std::vector<Violation>& violations);

}  // namespace klv5::layers
