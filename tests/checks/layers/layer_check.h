// SPDX-License-Identifier: GPL-2.0-or-later
// Reads every #include of the project's sources and reports those that the layer table does
// not allow: a layer that includes one above it or beside it, a program folder or the PC
// that reaches a host API, a file outside every layer.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/checks/layers/layer_table.h"

namespace klv5::layers {

struct Violation {
  std::string file;  // from the root
  int line = 0;
  std::string include;
  std::string why;
};

// The C++ sources (.h, .cpp) under `root`, from the root and sorted. The build trees at the top
// of the checkout (folders whose name starts with "build") and hidden folders are skipped; a
// folder of that name further down is part of the tree.
std::vector<std::string> SourceFiles(const std::filesystem::path& root);

// The violations in the sources under `root`, in file and line order.
std::vector<Violation> CheckLayers(const std::filesystem::path& root, const std::vector<Layer>& table = LayerTable());

// "file:line: #include <x>: why", one a line.
std::string Describe(const std::vector<Violation>& violations);

}  // namespace klv5::layers
