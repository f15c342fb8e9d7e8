// SPDX-License-Identifier: GPL-2.0-or-later
#include "unpack/unpack_data_file.h"

#include <string>

#include "platform/pc/dos_files.h"
#include "platform/pc/pc.h"
#include "unpack/lzhuf_decoder.h"

namespace klv5 {

void DecoderError(std::string_view message) {
  WriteStdout("\n" + std::string(message) + "\n");
  ExitProgram(1);
}

void UnpackDataFile(std::FILE* in, std::FILE* out, std::string_view outName) {
  const DecodeStatus status = LzhufDecodeFile(in, out);
  if (status == DecodeStatus::Ok) return;
  if (status == DecodeStatus::CantWrite) {
    DosClose(out);
    DosDelete(outName);
  }
  DecoderError(status == DecodeStatus::CantRead ? "Can't read" : "Can't write.");
}

}  // namespace klv5
