// SPDX-License-Identifier: GPL-2.0-or-later
#include "unpack/unpack_data_file.h"

#include <cstring>

#include "platform/pc/dos_files.h"
#include "platform/pc/pc.h"
#include "unpack/lzhuf_decoder.h"

namespace klv5 {

void DecoderError(std::string_view message) {
  WriteStdout("\n" + std::string(message) + "\n");
  ExitProgram(1);
}

std::optional<std::string> UnpackDataFile(std::FILE* in, std::FILE* out, std::string_view outName,
                                          std::uint64_t packed) {
  DecodeInput input;
  const DecodeStatus status = LzhufDecodeFile(in, out, &input);
  if (status == DecodeStatus::CantWrite) {
    // Closed before the delete, since an open file may not be deletable by name.
    DosClose(out);
    DosDelete(outName);
    DecoderError("Can't write.");
  }
  // Tested ahead of the status: a read error counts as the end of the input, so the decode can
  // still give Ok and would pass for a cut-short file.
  if (input.readError != 0) {
    WriteHostDiagnostic(DosFileName("klv5.dat") + ": " + std::strerror(input.readError) + "\n");
    DecoderError("Can't read");
  }
  if (status == DecodeStatus::CantRead) DecoderError("Can't read");
  // Zero bytes merely read ahead don't count, only bits the codes took: 9 of them make
  // MissingBytes() 2.
  if (!input.CutShort()) return std::nullopt;
  return CutShortFault(input, packed);
}

}  // namespace klv5
