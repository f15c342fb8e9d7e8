// SPDX-License-Identifier: GPL-2.0-or-later
// The program's own pass over the command line: /noload, /novga and the help text.
#pragma once

#include <cstdint>
#include <string_view>

namespace klv5 {

// Set by the own pass; 0 at start.
extern std::uint8_t NoLoad;  // ignore a saved klv5.cfg
extern std::uint8_t NoVga;   // skip the VGA intro

// `text` is an argument without its first character. nol/NOL set NoLoad, nov/NOV set NoVga
// (three characters, all of one case); a question mark first prints the help text on
// standard output and ends the program with exit code 0; anything else does nothing.
void ParseOwnOption(std::string_view text);

// The help text exactly as it is printed: it starts with two newlines and has no newline
// after its last line.
std::string_view HelpText();

}  // namespace klv5
