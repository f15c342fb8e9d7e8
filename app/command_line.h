// SPDX-License-Identifier: GPL-2.0-or-later
// The program's own pass over the command line: /noload, /novga and the help text.
#pragma once

#include <string_view>

namespace klv5 {

// `text` is an argument without its first character. nol/NOL set the run state's NoLoad,
// nov/NOV its NoVga (three characters, all of one case); a question mark first prints the
// help text on standard output and ends the program with exit code 0; anything else does
// nothing.
void ParseOwnOption(std::string_view text);

// The help text exactly as it is printed: it starts with two newlines and has no newline
// after its last line.
std::string_view HelpText();

}  // namespace klv5
