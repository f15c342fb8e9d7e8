// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/executable_payload.h"

#include <cstring>
#include <vector>

#include "platform/host/host_files.h"

namespace klv5 {

// Reads marker and payload as one block from the file's end: for 100 payload bytes, the last 108.
// `out` is written only after the marker matches, so a failure leaves it untouched.
bool ReadExecutablePayload(const std::string& executable, std::uint8_t* out, std::size_t bytes) {
  std::vector<std::uint8_t> tail(kPayloadMarkerBytes + bytes);
  if (!ReadFileTail(executable, tail)) return false;
  if (std::memcmp(tail.data(), kPayloadMarker, kPayloadMarkerBytes) != 0) return false;
  std::memcpy(out, tail.data() + kPayloadMarkerBytes, bytes);
  return true;
}

bool ReadOwnPayload(std::uint8_t* out, std::size_t bytes) { return ReadExecutablePayload(kOwnPayloadFile, out, bytes); }

}  // namespace klv5
