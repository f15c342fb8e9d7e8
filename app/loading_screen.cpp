// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/loading_screen.h"

#include <cstdio>
#include <cstring>

#include "browser/scratch_buffer.h"
#include "platform/dos_files.h"
#include "platform/pc.h"

namespace klv5 {
namespace {

bool ReadTail(std::FILE* f, long size, std::uint8_t* out) {
  return std::fseek(f, size - long(kLoadingScreenBytes), SEEK_SET) == 0 &&
         std::fread(out, 1, kLoadingScreenBytes, f) == kLoadingScreenBytes;
}

}  // namespace

bool ReadLoadingScreen(std::uint8_t* out, const std::string& ownExecutable) {
  // An issue's own klv5.exe: its last 3,520 bytes, whatever they are.
  if (const auto size = DosFileSize("klv5.exe"); size && *size >= kLoadingScreenBytes) {
    if (std::FILE* f = DosOpen("klv5.exe", "rb")) {
      const bool ok = ReadTail(f, long(*size), out);
      std::fclose(f);
      if (ok) return true;
    }
  }
  // Our executable, when the build appended a screen to it behind the marker.
  std::FILE* f = std::fopen(ownExecutable.c_str(), "rb");
  if (!f) return false;
  bool ok = false;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    char marker[kLoadingScreenMarkerBytes];
    if (size >= long(kLoadingScreenBytes + kLoadingScreenMarkerBytes) &&
        std::fseek(f, size - long(kLoadingScreenBytes + kLoadingScreenMarkerBytes), SEEK_SET) == 0 &&
        std::fread(marker, 1, sizeof marker, f) == sizeof marker &&
        std::memcmp(marker, kLoadingScreenMarker, kLoadingScreenMarkerBytes) == 0) {
      ok = ReadTail(f, size, out);
    }
  }
  std::fclose(f);
  return ok;
}

void ShowLoadingScreen() {
  const bool found = ReadLoadingScreen(ScratchBuffer(), "/proc/self/exe");
  ClearScreen();
  if (found) std::memcpy(TextMemory(), ScratchBuffer(), kLoadingScreenBytes);
  MoveCursor(1, 17);
}

}  // namespace klv5
