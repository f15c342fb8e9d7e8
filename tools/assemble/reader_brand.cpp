// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/assemble/reader_brand.h"

#include <cstring>

#include "content/content_layout.h"
#include "platform/host/executable_payload.h"

namespace klv5 {

// Puts the marker and a loading screen of fixed length behind the executable's bytes; a tail that
// already starts with the marker is cut off first, so branding twice leaves one screen.
std::vector<std::uint8_t> BrandReader(std::vector<std::uint8_t> exe, const std::vector<std::uint8_t>& screen) {
  const std::size_t tail = kPayloadMarkerBytes + kLoadingScreenBytes;
  if (exe.size() >= tail && std::memcmp(&exe[exe.size() - tail], kPayloadMarker, kPayloadMarkerBytes) == 0) {
    exe.resize(exe.size() - tail);
  }
  exe.insert(exe.end(), kPayloadMarker, kPayloadMarker + kPayloadMarkerBytes);
  exe.insert(exe.end(), screen.begin(), screen.begin() + long(std::min(screen.size(), kLoadingScreenBytes)));
  // Zeros fill up a short screen: 3,000 bytes get 520 more.
  exe.resize(exe.size() + kLoadingScreenBytes - std::min(screen.size(), kLoadingScreenBytes), 0);
  return exe;
}

}  // namespace klv5
