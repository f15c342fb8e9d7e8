// SPDX-License-Identifier: GPL-2.0-or-later
// The content patch file (content-patch.txt) as klvpack build reads it: any bytes as the
// file. A patch that is taken writes itself out again as a text that reads back to the same
// patch, and is written over a content file without reading or writing outside it; one that
// is refused says why.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content/content_layout.h"
#include "fuzz/fuzz_check.h"
#include "tools/assemble/content_patch.h"

namespace {

constexpr const char* kTarget = "fuzz_content_patch";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using klv5::fuzz::Check;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto patch = klv5::ParseContentPatch(text, &error);
  if (!patch) {
    Check(!error.empty(), kTarget, "a refused patch says nothing");
    return 0;
  }
  const std::string written = klv5::FormatContentPatch(*patch);
  std::string again;
  const auto reread = klv5::ParseContentPatch(written, &again);
  Check(reread.has_value(), kTarget, "the patch as written is refused: " + again);
  if (reread) Check(klv5::FormatContentPatch(*reread) == written, kTarget, "the patch does not read back as written");

  // A content file of the fixed parts and a short article area, its article index empty.
  std::vector<std::uint8_t> content(klv5::kMinContentSize + 512, 0);
  const std::size_t before = content.size();
  std::string applyError;
  if (!klv5::ApplyContentPatch(content, *patch, &applyError)) {
    Check(!applyError.empty(), kTarget, "a patch that does not fit says nothing");
  } else {
    Check(content.size() >= before || patch->records.has_value(), kTarget, "the patch shortened the content file");
  }
  return 0;
}
