// SPDX-License-Identifier: GPL-2.0-or-later
// Unpacking klv5.dat into the content file at start-up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace klv5 {

// Reads the whole packed stream from `in` and writes the unpacked bytes to `out`; both stay
// open for the caller. On failure it does not return: "\n<message>\n" goes to standard
// output and the program ends with exit code 1 — "Can't read" when the 4-byte length is
// missing or the file cannot be read (the host's reason follows on its standard error),
// "Can't write." when the output fails (the partly written `outName` is deleted then, so
// that a full disk does not stay full).
// A stream whose codes need more than the `packed` bytes of the file unpacks to the end all
// the same (the missing bits read as 0); the fault that says so is returned, for the caller
// to refuse the data file as damaged. Nothing for a whole stream.
std::optional<std::string> UnpackDataFile(std::FILE* in, std::FILE* out, std::string_view outName,
                                          std::uint64_t packed);

// Writes "\n<message>\n" to standard output and ends the program with exit code 1.
[[noreturn]] void DecoderError(std::string_view message);

}  // namespace klv5
