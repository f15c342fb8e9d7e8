// SPDX-License-Identifier: GPL-2.0-or-later
#include "unpack/unpack_data_file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos/dos_files.h"
#include "platform/dos/pc.h"
#include "unpack/lzhuf_decoder.h"

namespace klv5 {

void DecoderError(std::string_view message) {
  WriteStdout("\n" + std::string(message) + "\n");
  ExitProgram(1);
}

std::optional<std::string> UnpackDataFile(std::FILE* in, std::FILE* out, std::string_view outName,
                                          std::uint64_t packed) {
  DecodeInput input;
  // Cleared first, so that a nonzero value after a failed write was set during decoding and is not
  // left over from an earlier call.
  errno = 0;
  const DecodeStatus status = LzhufDecodeFile(in, out, &input);
  if (status == DecodeStatus::CantWrite) {
    // The failed write's reason, before anything else can change it.
    const int error = errno != 0 ? errno : EIO;
    const std::string name = DosFileName(outName);
    // Closed before the delete, since some hosts refuse to remove a file that is still open.
    DosClose(out);
    DosDelete(outName);
    WriteHostDiagnostic(name + ": " + std::strerror(error) + "\n");
    DecoderError("Can't write.");
  }
  // Tested before CantRead, so a host read error is reported with its own reason and not as a file
  // that is too short.
  if (input.readError != 0) {
    WriteHostDiagnostic(DosFileName("klv5.dat") + ": " + std::strerror(input.readError) + "\n");
    DecoderError("Can't read");
  }
  if (status == DecodeStatus::CantRead) {
    WriteHostDiagnostic(DosFileName("klv5.dat") + ": " + std::to_string(packed) + (packed == 1 ? " byte" : " bytes") +
                        ", too short for a data file, which begins with its 4-byte unpacked size\n");
    DecoderError("Can't read");
  }
  // Reached only with the output written, as DecoderError never returns.
  if (!input.CutShort()) return std::nullopt;
  return CutShortFault(input, packed);
}

}  // namespace klv5
