// SPDX-License-Identifier: GPL-2.0-or-later
// A payload behind the program's own executable: bytes that a build appended after an
// 8-byte marker, found again at run time (the reader's loading screen travels this way).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace klv5 {

inline constexpr char kPayloadMarker[] = "KLV5LOAD";
inline constexpr std::size_t kPayloadMarkerBytes = 8;

// The last `bytes` bytes of the file at `executable` into `out`, when the marker stands
// right before them. False when it does not, or the file cannot be read.
bool ReadExecutablePayload(const std::string& executable, std::uint8_t* out, std::size_t bytes);

// Where the running program finds its payload: its own executable, or in a web page, which
// has none, the file the page puts there from the site (the payload alone, marker and all).
#ifdef __EMSCRIPTEN__
inline constexpr char kOwnPayloadFile[] = "/klv5-loading.bin";
#else
inline constexpr char kOwnPayloadFile[] = "/proc/self/exe";
#endif

// The same for the running program's own executable.
bool ReadOwnPayload(std::uint8_t* out, std::size_t bytes);

}  // namespace klv5
