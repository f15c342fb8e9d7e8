// SPDX-License-Identifier: GPL-2.0-or-later
// A TOML syntax error as a maker reads it: what is wrong in the manifest's words, where, and
// the likely cause, in place of the parser's own terms.
#pragma once

#include <string>
#include <string_view>

namespace klv5 {

struct TomlSyntaxError {
  int line = 0, column = 0;  // from 1
  std::string text;
};

// `description` is the parser's message for the fault at `line`:`column` of `document`.
TomlSyntaxError ExplainTomlError(std::string_view document, int line, int column, std::string_view description);

}  // namespace klv5
