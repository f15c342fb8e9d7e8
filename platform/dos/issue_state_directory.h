// SPDX-License-Identifier: GPL-2.0-or-later
// Where a program keeps its own files for an issue whose directory it cannot write:
// $XDG_STATE_HOME/PROGRAM/KEY, or ~/.local/state/PROGRAM/KEY when XDG_STATE_HOME is not set.
// KEY names the issue: the current directory's name, a dash and eight hexadecimal digits of
// a hash (32-bit FNV-1a) of its data file, so that two issues in directories of one name
// keep apart, and a copy of an issue elsewhere finds the same files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace klv5 {

// The 32-bit FNV-1a hash of the named file's bytes (the DOS layer finds it); the hash of no
// bytes when it cannot be read.
std::uint32_t DataFileHash(std::string_view dataFile);

// The state directory for the issue in the current directory; empty when there is no home
// directory to put it in.
std::string IssueStateDirectory(std::string_view program, std::string_view dataFile);

// Sets the DOS layer's write directory to IssueStateDirectory when the current directory
// cannot be written, and leaves everything in the current directory otherwise.
void PlaceWritesOutsideReadOnlyIssue(std::string_view program, std::string_view dataFile);

}  // namespace klv5
