// SPDX-License-Identifier: GPL-2.0-or-later
// Our LZHUF encoder: writes packed files the reader's decoder (unpack/lzhuf_decoder.h)
// turns back into the input byte for byte.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace klv5 {

// How the input is cut into literals and matches.
enum class LzhufParse {
  Greedy,   // the longest match wherever there is one: quickest, largest
  Lazy,     // holds a match back a byte when the next one is longer
  Optimal,  // the cheapest path in bits through every match found: smallest, slowest
};

struct LzhufEncodeOptions {
  LzhufParse parse = LzhufParse::Lazy;
  // How many earlier places with the same first three bytes are tried per search.
  int maxChain = 64;
};

// The packed file for `in`: the 4-byte length, then the stream. Matches may
// reach back into the ring's starting spaces and zeros. Never produces a match
// running past the end of the input. `in` must be shorter than 4 GiB
// (std::length_error otherwise).
std::vector<std::uint8_t> LzhufEncode(std::span<const std::uint8_t> in, const LzhufEncodeOptions& options = {});

}  // namespace klv5
