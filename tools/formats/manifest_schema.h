// SPDX-License-Identifier: GPL-2.0-or-later
// The keys and tables an issue manifest may hold, each with the kind of value it takes.
#pragma once

#include <toml++/toml.h>
#include <optional>
#include <string>

namespace klv5 {

struct SchemaFault {
  toml::source_position at;  // the key at fault, or the value of the wrong kind
  std::string message;       // "unknown key 'lats' in [[menu]]; did you mean 'last'?"
};

// The first key or table of the manifest, in the order of the file, that the manifest does not
// know, or whose value is not of its kind; nothing when every one is known and of its kind.
// What a key must hold beyond its kind (a range, a file that exists) is for the build to check.
std::optional<SchemaFault> FindSchemaFault(const toml::table& root);

}  // namespace klv5
