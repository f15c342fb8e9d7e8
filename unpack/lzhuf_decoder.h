// SPDX-License-Identifier: GPL-2.0-or-later
// LZHUF: the compression the magazine's packed files use.
//
// A packed file is a 32-bit little-endian unpacked length followed by a bit
// stream, read from each byte's top bit down. The stream is a run of items, each
// an adaptive Huffman code (see huffman_model.h): a literal byte 0..255, or a
// match of 3..60 bytes (symbol 256..313) followed by the match position. A
// position p (0..4095) copies from p+1 bytes back through a 4096-byte ring that
// starts as 4036 spaces and 60 zero bytes, with the first byte going to 4036.
//
// The decoder knows nothing about files beyond the FILE* form below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace klv5 {

namespace lzhuf {

inline constexpr int kHeaderBytes = 4;
inline constexpr int kRingSize = 4096;
inline constexpr int kRingMask = kRingSize - 1;
inline constexpr int kMinMatch = 3;
inline constexpr int kMaxMatch = 60;
inline constexpr int kRingStart = kRingSize - kMaxMatch;  // 4036: first write index
inline constexpr int kFirstMatchSymbol = 256;             // symbol = length + 253
inline constexpr int kPositionLowBits = 6;                // sent as plain bits

// The upper 6 bits of a position go out as a fixed prefix code: shorter codes
// for nearer matches. Lengths 3..8; codes are consecutive within a length.
struct PositionPrefix {
  std::uint8_t code;
  std::uint8_t length;
};

constexpr int PositionPrefixLength(int high) {
  return high < 1 ? 3 : high < 4 ? 4 : high < 12 ? 5 : high < 24 ? 6 : high < 48 ? 7 : 8;
}

inline constexpr std::array<PositionPrefix, 64> kPositionPrefix = [] {
  std::array<PositionPrefix, 64> table{};
  int code = 0;
  int length = PositionPrefixLength(0);
  for (int v = 0; v < 64; ++v) {
    const int want = PositionPrefixLength(v);
    code <<= want - length;
    length = want;
    table[v] = {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(length)};
    ++code;
  }
  return table;
}();

// Bits a whole position code takes: the prefix plus the 6 plain bits.
constexpr int PositionCodeLength(int position) {
  return PositionPrefixLength(position >> kPositionLowBits) + kPositionLowBits;
}

// The ring as it is before the first byte: what matches may reach back into.
inline constexpr std::array<std::uint8_t, kRingSize> kInitialRing = [] {
  std::array<std::uint8_t, kRingSize> ring{};
  for (int i = 0; i < kRingStart; ++i) ring[i] = ' ';
  return ring;
}();

// The byte a match starting at the very first output byte finds `back`
// (1..4096) bytes back: spaces up to 4036 back, zeros beyond.
constexpr std::uint8_t InitialHistory(int back) {
  return kInitialRing[static_cast<unsigned>(kRingStart - back) & kRingMask];
}

}  // namespace lzhuf

enum class DecodeStatus {
  Ok,
  CantRead,   // fewer than the 4 length bytes
  CantWrite,  // the output could not be written
};

// The reader's message for the status: "Can't read" / "Can't write.".
const char* DecodeStatusMessage(DecodeStatus status);

// How much input a decode took. The bit reader keeps at least 57 bits ahead of the codes it
// decodes, so near the end of the input it reads up to 8 zero bytes past it; a complete
// stream's codes end within the input and use none of their bits. A stream whose codes do
// take some needed more input than there was: it is cut short (the status is still Ok, with
// the missing bits read as 0).
struct DecodeInput {
  std::uint64_t streamBytes = 0;      // bytes of the stream (after the header) read from the input
  std::uint64_t paddingBytes = 0;     // zero bytes put in past the input's end
  std::uint64_t paddingBitsUsed = 0;  // bits of those that the codes took
  int readError = 0;                  // the file form: the errno of a read that failed, else 0

  bool CutShort() const { return paddingBitsUsed > 0; }
  // How many more bytes of stream the codes needed, at least.
  std::uint64_t MissingBytes() const { return (paddingBitsUsed + 7) / 8; }
};

// What makes a packed file of `fileBytes` bytes whose stream was cut short damaged: "its
// packed stream needs at least N bytes more than the file's M (the file is cut short)".
std::string CutShortFault(const DecodeInput& input, std::uint64_t fileBytes);

// Decodes a packed file held in memory into `out` (replacing its contents).
// Missing stream bytes read as 0, so a cut-off or damaged file still gives Ok,
// with as many bytes as its header claims.
// The last match is copied whole, so `out` may be up to 59 bytes longer than
// the unpacked length in the header; files our encoder writes never do that.
// On CantRead `out` is empty. `in` must not be a view of `out`.
// `input`, when given, says how much of the input the codes took.
DecodeStatus LzhufDecode(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out,
                         DecodeInput* input = nullptr);

// The same, from the current position of `in` to the current position of
// `out`, through internal 64 KiB buffers (one allocation per call). A read
// error counts as the end of the input. Any failed fwrite, or a failed fflush
// of `out` at the end (this function does flush it), gives CantWrite: on Ok all
// output has reached the operating system. The caller still owns both streams
// and must check fclose(out) if it wants to catch errors reported only there.
DecodeStatus LzhufDecodeFile(std::FILE* in, std::FILE* out, DecodeInput* input = nullptr);

// The bytes a packed byte unpacks to in the densest stream: a run of 60-byte matches at
// distance 1, each a code of at least 1 bit and a position of 9, so 48.
inline constexpr std::uint64_t kLzhufDensestExpansion = lzhuf::kMaxMatch * 8 / (1 + 9);
// How many times its own size a packed file can unpack to at most, with room to spare over
// the densest stream; a header that claims more belongs to a damaged or cut file.
inline constexpr std::uint64_t kLzhufMaxExpansion = 64;

// The unpacked length in a packed file's header, or -1 if it is too short.
std::int64_t LzhufUnpackedLength(std::span<const std::uint8_t> in);

}  // namespace klv5
