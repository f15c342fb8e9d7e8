// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc/executable_payload.h"

#include <cstdio>
#include <cstring>

namespace klv5 {

// The file must end in the marker followed directly by exactly `bytes` of payload. The marker is
// compared before `out` is touched, but a short read after it can leave `out` partly filled.
bool ReadExecutablePayload(const std::string& executable, std::uint8_t* out, std::size_t bytes) {
  std::FILE* f = std::fopen(executable.c_str(), "rb");
  if (!f) return false;
  bool ok = false;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    char marker[kPayloadMarkerBytes];
    // Keeps the seek offset from going negative in a file too short to hold both.
    if (size >= long(bytes + kPayloadMarkerBytes) &&
        std::fseek(f, size - long(bytes + kPayloadMarkerBytes), SEEK_SET) == 0 &&
        std::fread(marker, 1, sizeof marker, f) == sizeof marker &&
        std::memcmp(marker, kPayloadMarker, kPayloadMarkerBytes) == 0) {
      // Reading the marker has left the position at the payload's first byte.
      ok = std::fread(out, 1, bytes, f) == bytes;
    }
  }
  std::fclose(f);
  return ok;
}

// On Linux /proc/self/exe leads to the running executable, whatever directory or name it was
// started by.
bool ReadOwnPayload(std::uint8_t* out, std::size_t bytes) { return ReadExecutablePayload("/proc/self/exe", out, bytes); }

}  // namespace klv5
