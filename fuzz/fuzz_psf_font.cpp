// SPDX-License-Identifier: GPL-2.0-or-later
// Console fonts (PSF1, PSF2) as klvpack reads the Ansi/2 font: any bytes, through the file
// reader when they are gzip-compressed (as Debian ships its fonts). Nothing may crash or read
// outside the file; a font that is refused says why.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tools/formats/psf_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace klv5;
  using fuzz::Check;
  std::vector<std::uint8_t> file(data, data + size);
  if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
    static const fuzz::ScratchDir scratch;
    std::string error;
    auto unpacked = ReadMaybeGzipped(scratch.Write("font.psf.gz", data, size), &error);
    if (!unpacked) {
      Check(!error.empty(), "fuzz_psf_font", "an unreadable file gave no reason");
      return 0;
    }
    file = std::move(*unpacked);
  }
  std::string error;
  const std::optional<Font8x16> font = ReadPsfFont(file, &error);
  Check(font.has_value() || !error.empty(), "fuzz_psf_font", "a refused font gave no reason");
  return 0;
}
