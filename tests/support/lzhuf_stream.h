// SPDX-License-Identifier: GPL-2.0-or-later
// Test helpers for packed streams, written straight from the format and apart
// from the decoder and encoder under test: a writer of chosen items, a reader
// that lists the items of a stream, and the plain 4096-byte ring that
// expands items into bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "unpack/huffman_model.h"

namespace klv5::test {

struct LzhufItem {
  bool match = false;
  int value = 0;     // the literal byte, or the match length 3..60
  int position = 0;  // matches: copy from position+1 bytes back

  static LzhufItem Literal(int byte) { return {false, byte, 0}; }
  static LzhufItem Copy(int length, int position) { return {true, length, position}; }
};

// Length of the prefix code of a position's upper 6 bits.
inline int PrefixLength(int high) {
  if (high < 1) return 3;
  if (high < 4) return 4;
  if (high < 12) return 5;
  if (high < 24) return 6;
  if (high < 48) return 7;
  return 8;
}

// The prefix codes: consecutive values of one length take consecutive codes,
// and each length starts where the previous one ended, shifted left.
inline std::array<int, 64> PrefixCodes() {
  std::array<int, 64> codes{};
  int code = 0;
  for (int v = 0; v < 64; ++v) {
    if (v > 0) code = (code + 1) << (PrefixLength(v) - PrefixLength(v - 1));
    codes[v] = code;
  }
  return codes;
}

class LzhufStreamWriter {
 public:
  explicit LzhufStreamWriter(std::uint32_t unpackedLength) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(unpackedLength >> (8 * i)));
  }

  void Put(const LzhufItem& item) {
    const int symbol = item.match ? 253 + item.value : item.value;
    const HuffmanCode code = model_.Code(symbol);
    PutBits(code.bits, code.length);
    model_.Update(symbol);
    if (item.match) {
      const int high = item.position >> 6;
      PutBits(static_cast<std::uint32_t>(PrefixCodes()[high]), PrefixLength(high));
      PutBits(static_cast<std::uint32_t>(item.position & 63), 6);
    }
  }

  // Bits written so far after the 4 length bytes.
  std::size_t BitCount() const { return (bytes_.size() - 4) * 8 + used_; }

  std::vector<std::uint8_t> Finish() const {
    std::vector<std::uint8_t> out = bytes_;
    if (used_ > 0) out.push_back(static_cast<std::uint8_t>(partial_ << (8 - used_)));
    return out;
  }

 private:
  void PutBits(std::uint32_t bits, int length) {
    for (int i = length - 1; i >= 0; --i) {
      partial_ = (partial_ << 1) | ((bits >> i) & 1);
      if (++used_ == 8) {
        bytes_.push_back(static_cast<std::uint8_t>(partial_));
        partial_ = 0;
        used_ = 0;
      }
    }
  }

  HuffmanModel model_;
  std::vector<std::uint8_t> bytes_;
  unsigned partial_ = 0;
  int used_ = 0;
};

// Lists the items of a packed file until they cover its unpacked length.
inline std::vector<LzhufItem> ReadLzhufItems(const std::vector<std::uint8_t>& file) {
  std::vector<LzhufItem> items;
  if (file.size() < 4) return items;
  const std::uint32_t length = file[0] | (file[1] << 8) | (file[2] << 16) | (static_cast<std::uint32_t>(file[3]) << 24);
  std::size_t bit = 32;
  auto nextBit = [&] {
    const std::size_t byte = bit / 8;
    const int value = byte < file.size() ? (file[byte] >> (7 - bit % 8)) & 1 : 0;
    ++bit;
    return value;
  };
  const std::array<int, 64> codes = PrefixCodes();
  HuffmanModel model;
  std::uint64_t produced = 0;
  while (produced < length) {
    const int symbol = model.Decode(nextBit);
    model.Update(symbol);
    if (symbol < 256) {
      items.push_back(LzhufItem::Literal(symbol));
      ++produced;
      continue;
    }
    // The prefix: read bit by bit until the code matches a value of its length.
    int code = 0;
    int bits = 0;
    int high = -1;
    while (high < 0) {
      code = (code << 1) | nextBit();
      ++bits;
      for (int v = 0; v < 64; ++v) {
        if (PrefixLength(v) == bits && codes[v] == code) high = v;
      }
    }
    int low = 0;
    for (int i = 0; i < 6; ++i) low = (low << 1) | nextBit();
    items.push_back(LzhufItem::Copy(symbol - 253, high * 64 + low));
    produced += static_cast<unsigned>(symbol - 253);
  }
  return items;
}

// What the items expand to, through the plain ring.
inline std::vector<std::uint8_t> ExpandItems(const std::vector<LzhufItem>& items) {
  std::array<std::uint8_t, 4096> ring{};
  for (int i = 0; i < 4036; ++i) ring[i] = ' ';
  int r = 4036;
  std::vector<std::uint8_t> out;
  auto put = [&](std::uint8_t b) {
    out.push_back(b);
    ring[r] = b;
    r = (r + 1) % 4096;
  };
  for (const LzhufItem& item : items) {
    if (!item.match) {
      put(static_cast<std::uint8_t>(item.value));
      continue;
    }
    const int s = (r - item.position - 1 + 4096) % 4096;
    for (int k = 0; k < item.value; ++k) put(ring[(s + k) % 4096]);
  }
  return out;
}

inline std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace klv5::test
