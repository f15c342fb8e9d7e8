// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdint>

#include "platform/backends/headless/headless_snapshot.h"
#include "platform/host/host_files.h"
#include "platform/render/png_writer.h"

namespace klv5 {

bool WriteSnapshot(const std::string& dumpDir, const std::string& name, const FrameImage& frame,
                   const std::string& text, std::string* error) {
  const std::string base = dumpDir + "/" + name;
  if (!WritePng(base + ".png", frame, error)) return false;
  // Like the picture, written under a fresh name and renamed over the old one: a link under
  // the name is replaced, never written through.
  const FileResult written =
      WriteFileAtomically(base + ".txt", {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  if (!written) {
    if (error) *error = written.message;
    return false;
  }
  return true;
}

}  // namespace klv5
