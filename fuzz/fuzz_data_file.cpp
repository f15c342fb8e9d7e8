// SPDX-License-Identifier: GPL-2.0-or-later
// A klv5.dat as the reader meets it at start-up: unpacked, its header and article index
// read, and the content checked. Nothing may crash or read outside a buffer.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "content/content_file.h"
#include "unpack/lzhuf_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  // The fuzzer's memory is limited (the reader itself refuses lengths past 2 GiB); the
  // sample issue, a seed, unpacks to 620 KB.
  if (klv5::LzhufUnpackedLength(in) > (std::int64_t(1) << 20)) return 0;
  std::vector<std::uint8_t> content;
  if (klv5::LzhufDecode(in, content) != klv5::DecodeStatus::Ok) return 0;
  std::FILE* stream = fmemopen(content.empty() ? nullptr : content.data(), content.size(), "rb");
  if (!stream) return 0;
  klv5::ContentHeader header;
  klv5::ArticleIndex index{};
  klv5::LoadContentHeader(stream, header, index);
  std::fclose(stream);
  (void)klv5::FindContentFault(header, index, std::uint32_t(content.size()));
  return 0;
}
