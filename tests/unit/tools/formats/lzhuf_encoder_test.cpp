// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/lzhuf_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/lzhuf_stream.h"
#include "unpack/lzhuf_decoder.h"

namespace klv5 {
namespace {

using Data = std::vector<std::uint8_t>;
using test::LzhufItem;

constexpr LzhufParse kParses[] = {LzhufParse::Lazy, LzhufParse::Greedy, LzhufParse::Optimal};

const char* Name(LzhufParse parse) {
  switch (parse) {
    case LzhufParse::Greedy: return "greedy";
    case LzhufParse::Lazy: return "lazy";
    case LzhufParse::Optimal: return "optimal";
  }
  return "?";
}

Data Pack(const Data& in, LzhufParse parse) {
  LzhufEncodeOptions options;
  options.parse = parse;
  return LzhufEncode(in, options);
}

// Packs with every parse; each result must carry the length, decode to the
// input exactly (no surplus) and list items that cover exactly the input.
void ExpectRoundTrips(const Data& in) {
  for (LzhufParse parse : kParses) {
    SCOPED_TRACE(Name(parse));
    const Data packed = Pack(in, parse);
    ASSERT_EQ(LzhufUnpackedLength(packed), static_cast<std::int64_t>(in.size()));
    Data out;
    ASSERT_EQ(LzhufDecode(packed, out), DecodeStatus::Ok);
    ASSERT_EQ(out.size(), in.size());
    ASSERT_TRUE(out == in);
    ASSERT_TRUE(test::ExpandItems(test::ReadLzhufItems(packed)) == in);
  }
}

Data RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Data d(n);
  for (auto& b : d) b = static_cast<std::uint8_t>(rng());
  return d;
}

// Bytes from a small skewed alphabet with short repeats: mostly short items,
// so a megabyte of it rebuilds the Huffman tree many times.
Data Skewed(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::geometric_distribution<int> symbol(0.08);
  std::uniform_int_distribution<int> repeat(0, 15), back(1, 3000), length(3, 20);
  Data d;
  while (d.size() < n) {
    if (repeat(rng) == 0 && d.size() > 3000) {
      const std::size_t from = d.size() - static_cast<std::size_t>(back(rng));
      const int count = length(rng);
      for (int k = 0; k < count; ++k) d.push_back(d[from + static_cast<std::size_t>(k)]);
    } else {
      d.push_back(static_cast<std::uint8_t>(std::min(symbol(rng), 255)));
    }
  }
  d.resize(n);
  return d;
}

Data Repeat(const Data& part, int times) {
  Data d;
  for (int i = 0; i < times; ++i) d.insert(d.end(), part.begin(), part.end());
  return d;
}

Data ReadFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return Data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(LzhufEncoder, RoundTrips) {
  const struct {
    const char* name;
    Data data;
  } inputs[] = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"two bytes", {0x00, 0xFF}},
      {"every byte value",
       [] {
         Data d(256);
         for (int i = 0; i < 256; ++i) d[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
         return d;
       }()},
      {"random", RandomBytes(100000, 1)},
      {"spaces and zeros like the starting ring",
       Repeat(test::Bytes(std::string(50, ' ') + std::string(70, '\0')), 90)},
      {"one byte repeated", Data(70000, 0xAA)},
      {"text with long repeats", Repeat(test::Bytes("Der Verlag wuenscht viel Spass beim Lesen! "), 500)},
      {"skewed, past a megabyte", Skewed(1100000, 2)},
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.name);
    ExpectRoundTrips(input.data);
  }
}

TEST(LzhufEncoder, RoundTripsRealFiles) {
  const char* paths[] = {"/usr/share/common-licenses/GPL-2", "/bin/ls"};
  for (const char* path : paths) {
    if (!std::filesystem::is_regular_file(path)) GTEST_SKIP() << path << " is missing";
  }
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    const Data data = ReadFile(path);
    ASSERT_GT(data.size(), 10000u);
    ExpectRoundTrips(data);
    // Real text and code shrink well below their size.
    EXPECT_LT(Pack(data, LzhufParse::Lazy).size(), data.size() * 6 / 10);
  }
  // On text each parse beats the simpler one.
  const Data text = ReadFile(paths[0]);
  const std::size_t greedy = Pack(text, LzhufParse::Greedy).size();
  const std::size_t lazy = Pack(text, LzhufParse::Lazy).size();
  const std::size_t optimal = Pack(text, LzhufParse::Optimal).size();
  EXPECT_LT(lazy, greedy);
  EXPECT_LT(optimal, lazy);
}

TEST(LzhufEncoder, LazyParseWaitsForALongerMatch) {
  // Earlier: "abc" and "bcdefghijklm" apart. Then "abcdefghijklm": the longest
  // match at 'a' is "abc", but one byte on "bcdefghijklm" is longer, so the
  // lazy and optimal parses send 'a' as a literal and then that match.
  Data in = RandomBytes(200, 5);
  const Data abc = test::Bytes("abc"), tail = test::Bytes("bcdefghijklm"), all = test::Bytes("abcdefghijklm");
  in.insert(in.end(), abc.begin(), abc.end());
  const Data filler = RandomBytes(100, 6);
  in.insert(in.end(), filler.begin(), filler.end());
  in.insert(in.end(), tail.begin(), tail.end());
  in.insert(in.end(), filler.begin(), filler.begin() + 50);
  in.insert(in.end(), all.begin(), all.end());
  for (LzhufParse parse : {LzhufParse::Lazy, LzhufParse::Optimal}) {
    SCOPED_TRACE(Name(parse));
    const auto items = test::ReadLzhufItems(Pack(in, parse));
    ASSERT_GE(items.size(), 2u);
    const LzhufItem& last = items.back();
    const LzhufItem& before = items[items.size() - 2];
    EXPECT_TRUE(last.match);
    EXPECT_EQ(last.value, 12);
    EXPECT_FALSE(before.match);
    EXPECT_EQ(before.value, 'a');
  }
  // The greedy parse takes "abc" first.
  const auto greedy = test::ReadLzhufItems(Pack(in, LzhufParse::Greedy));
  EXPECT_TRUE(greedy[greedy.size() - 2].match);
  EXPECT_EQ(greedy[greedy.size() - 2].value, 3);
}

TEST(LzhufEncoder, SkewedInputRebuildsTheTreeManyTimes) {
  const Data in = Skewed(1100000, 3);
  const Data packed = LzhufEncode(in);
  // More than 32454 items between rebuilds, so this many items means many.
  EXPECT_GT(test::ReadLzhufItems(packed).size(), 10 * 32455u);
}

TEST(LzhufEncoder, UsesTheFarthestDistanceAndTheLongestLength) {
  // Random bytes repeated once, 4095 or 4096 bytes apart: the second copy is
  // all matches at exactly that distance, nearly all of the longest length.
  for (const std::size_t period : {std::size_t{4095}, std::size_t{4096}}) {
    SCOPED_TRACE(period);
    const Data part = RandomBytes(period, 9);
    const Data in = Repeat(part, 2);
    for (LzhufParse parse : kParses) {
      SCOPED_TRACE(Name(parse));
      const Data packed = Pack(in, parse);
      int longest = 0;
      for (const LzhufItem& item : test::ReadLzhufItems(packed)) {
        if (item.match && item.value == 60 && item.position == static_cast<int>(period) - 1) ++longest;
      }
      EXPECT_GE(longest, static_cast<int>(period / 60) - 2);
      EXPECT_LT(packed.size(), period + period / 8);
    }
  }
}

TEST(LzhufEncoder, RepeatsBecomeMatches) {
  const Data text = Repeat(test::Bytes("klv5 issue 1, page 12: the editor's corner. "), 1000);
  for (LzhufParse parse : kParses) {
    SCOPED_TRACE(Name(parse));
    const Data packed = Pack(text, parse);
    EXPECT_LT(packed.size(), text.size() / 40);
    const auto items = test::ReadLzhufItems(packed);
    const auto literals = std::count_if(items.begin(), items.end(), [](const LzhufItem& i) { return !i.match; });
    EXPECT_LE(literals, 60);
  }
}

TEST(LzhufEncoder, MatchesReachIntoTheStartingRing) {
  // The ring starts with 60 zeros 4037..4096 bytes back and spaces nearer;
  // the first bytes overwrite the zeros, so they come first here.
  const Data in = test::Bytes(std::string(30, '\0') + std::string(100, ' ') + "x");
  for (LzhufParse parse : kParses) {
    SCOPED_TRACE(Name(parse));
    const auto items = test::ReadLzhufItems(Pack(in, parse));
    ASSERT_FALSE(items.empty());
    EXPECT_TRUE(items.front().match);
    EXPECT_LE(items.size(), 6u);
  }
}

}  // namespace
}  // namespace klv5
