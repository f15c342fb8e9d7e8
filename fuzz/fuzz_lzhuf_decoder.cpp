// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target for the LZHUF decoder, with the encoder along for the ride:
//  - any bytes, taken as a packed file, decode without a fault, to at least the
//    length in the header and at most one match more, the same from memory as
//    through FILE*s;
//  - the same bytes, taken as plain data, pack and unpack back to themselves.
// The header's length is cut to 14 bits so that a run stays short.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/formats/lzhuf_encoder.h"
#include "unpack/lzhuf_decoder.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_lzhuf_decoder: %s\n", what);
    std::abort();
  }
}

std::vector<std::uint8_t> DecodeThroughFiles(const std::vector<std::uint8_t>& packed, klv5::DecodeStatus& status) {
  std::FILE* in = fmemopen(const_cast<std::uint8_t*>(packed.data()), packed.size(), "rb");
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  Check(in && out, "cannot open memory streams");
  status = klv5::LzhufDecodeFile(in, out);
  std::fclose(in);
  std::fclose(out);
  std::vector<std::uint8_t> result(buffer, buffer + size);
  std::free(buffer);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> packed(data, data + size);
  if (packed.size() >= 4) {
    packed[1] &= 0x3F;
    packed[2] = packed[3] = 0;
  }

  std::vector<std::uint8_t> out;
  const klv5::DecodeStatus status = klv5::LzhufDecode(packed, out);
  if (packed.size() < 4) {
    Check(status == klv5::DecodeStatus::CantRead && out.empty(), "short file not refused");
  } else {
    const std::size_t length = packed[0] | (packed[1] << 8);
    Check(status == klv5::DecodeStatus::Ok, "decode failed");
    Check(out.size() >= length && out.size() < length + 60, "wrong output length");
  }
  if (!packed.empty()) {  // fmemopen wants at least one byte
    klv5::DecodeStatus fileStatus;
    Check(DecodeThroughFiles(packed, fileStatus) == out && fileStatus == status, "FILE* form differs");
  }

  klv5::LzhufEncodeOptions options;
  options.parse = size > 0 ? static_cast<klv5::LzhufParse>(data[0] % 3) : klv5::LzhufParse::Lazy;
  const std::vector<std::uint8_t> plain(data, data + size);
  std::vector<std::uint8_t> back;
  Check(klv5::LzhufDecode(klv5::LzhufEncode(plain, options), back) == klv5::DecodeStatus::Ok, "own output refused");
  Check(back == plain, "round trip differs");
  return 0;
}
