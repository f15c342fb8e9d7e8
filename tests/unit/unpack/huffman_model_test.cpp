// SPDX-License-Identifier: GPL-2.0-or-later
#include "unpack/huffman_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace klv5 {
namespace {

std::string CodeString(const HuffmanModel& model, int symbol) {
  const HuffmanCode code = model.Code(symbol);
  std::string s;
  for (int i = code.length - 1; i >= 0; --i) s += ((code.bits >> i) & 1) ? '1' : '0';
  return s;
}

int LeafCount(const HuffmanModel& model, int symbol) { return model.Frequency(model.LeafOf(symbol)); }

// Everything the tree must satisfy after any operation. Works on copies of
// the tables: it runs after every step of a long run, also in Debug builds.
::testing::AssertionResult Consistent(const HuffmanModel& model) {
  int freq[kHuffNodes + 1], child[kHuffNodes], parent[kHuffNodes + kHuffSymbols];
  for (int i = 0; i <= kHuffNodes; ++i) freq[i] = model.Frequency(i);
  for (int i = 0; i < kHuffNodes; ++i) child[i] = model.Child(i);
  for (int i = 0; i < kHuffNodes + kHuffSymbols; ++i) parent[i] = model.Parent(i);

  if (freq[kHuffNodes] != 0xFFFF) return ::testing::AssertionFailure() << "sentinel changed";
  if (parent[kHuffRoot] != 0) return ::testing::AssertionFailure() << "root has a parent";
  for (int n = 0; n + 1 < kHuffNodes; ++n) {
    if (freq[n] > freq[n + 1]) return ::testing::AssertionFailure() << "counts fall from node " << n << " to " << n + 1;
  }
  int leaves = 0;
  long leafSum = 0;
  bool seen[kHuffSymbols] = {};
  for (int n = 0; n < kHuffNodes; ++n) {
    const int c = child[n];
    if (c >= kHuffNodes) {
      const int symbol = c - kHuffNodes;
      if (symbol >= kHuffSymbols || seen[symbol]) return ::testing::AssertionFailure() << "bad leaf at " << n;
      seen[symbol] = true;
      if (parent[kHuffNodes + symbol] != n)
        return ::testing::AssertionFailure() << "symbol " << symbol << " lost its leaf";
      if (freq[n] == 0) return ::testing::AssertionFailure() << "symbol " << symbol << " has count 0";
      ++leaves;
      leafSum += freq[n];
      continue;
    }
    if (c % 2 != 0 || c + 1 >= n) return ::testing::AssertionFailure() << "node " << n << " has children at " << c;
    if (parent[c] != n || parent[c + 1] != n) {
      return ::testing::AssertionFailure() << "children of " << n << " point elsewhere";
    }
    if (freq[n] != freq[c] + freq[c + 1]) {
      return ::testing::AssertionFailure() << "node " << n << " is not the sum of its children";
    }
  }
  if (leaves != kHuffSymbols) return ::testing::AssertionFailure() << leaves << " leaves";
  if (freq[kHuffRoot] != leafSum) return ::testing::AssertionFailure() << "root is not the sum of the leaves";
  return ::testing::AssertionSuccess();
}

TEST(HuffmanModel, StartingTree) {
  const HuffmanModel model;
  EXPECT_TRUE(Consistent(model));
  EXPECT_EQ(model.Frequency(kHuffRoot), 314);
  EXPECT_EQ(model.Child(kHuffRoot), 624);  // children 624 and 625
  for (int s = 0; s < kHuffSymbols; ++s) EXPECT_EQ(model.CodeLength(s), s < 116 ? 9 : 8) << "symbol " << s;

  const struct {
    int symbol;
    const char* code;
  } known[] = {{'a', "111101101"}, {' ', "110101100"}, {313, "11000101"}};
  for (const auto& k : known) {
    EXPECT_EQ(CodeString(model, k.symbol), k.code) << "symbol " << k.symbol;
    // Walking the tree with those bits leads back to the symbol.
    const std::string bits = k.code;
    std::size_t i = 0;
    EXPECT_EQ(model.Decode([&] { return bits.at(i++) - '0'; }), k.symbol);
    EXPECT_EQ(i, bits.size());
  }
}

TEST(HuffmanModel, CountingUpMovesPastEqualCountsOnly) {
  // All 314 leaves start at 1: the first counted one trades places with the
  // last of them, node 313.
  HuffmanModel model;
  model.Update(0);
  EXPECT_EQ(model.LeafOf(0), 313);
  EXPECT_EQ(model.LeafOf(313), 0);
  EXPECT_EQ(LeafCount(model, 0), 2);
  EXPECT_TRUE(Consistent(model));

  // Node 313's neighbour (an internal node of count 2) is not below its new
  // count of 2, so it stays where it is.
  HuffmanModel other;
  other.Update(313);
  EXPECT_EQ(other.LeafOf(313), 313);
  EXPECT_EQ(LeafCount(other, 313), 2);
  EXPECT_TRUE(Consistent(other));
}

TEST(HuffmanModel, FirstRebuildIsAtThe32455thUpdate) {
  HuffmanModel model;
  std::vector<int> counts(kHuffSymbols, 1);
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> pick(0, kHuffSymbols - 1);
  for (int m = 1; m <= 32454; ++m) {
    const int s = pick(rng);
    model.Update(s);
    ++counts[s];
    ASSERT_EQ(model.Frequency(kHuffRoot), 314 + m);
  }
  ASSERT_EQ(model.Frequency(kHuffRoot), 0x8000);

  const int last = pick(rng);
  model.Update(last);  // halves everything first, then counts `last`
  long root = 0;
  for (int s = 0; s < kHuffSymbols; ++s) {
    const int expected = (counts[s] + 1) / 2 + (s == last ? 1 : 0);
    EXPECT_EQ(LeafCount(model, s), expected) << "symbol " << s;
    root += expected;
  }
  EXPECT_EQ(model.Frequency(kHuffRoot), root);
  EXPECT_TRUE(Consistent(model));
}

TEST(HuffmanModel, RebuildHalvesRoundingUp) {
  // Leaf counts 1, 2, 3 and 100 become 1, 1, 2 and 50; the untouched 1s stay 1.
  HuffmanModel model;
  const struct { int symbol, count, halved; } leaves[] = {{10, 1, 1}, {20, 2, 1}, {30, 3, 2}, {40, 100, 50}};
  for (const auto& l : leaves) {
    for (int i = 1; i < l.count; ++i) model.Update(l.symbol);
  }
  model.Rebuild();
  EXPECT_TRUE(Consistent(model));
  for (const auto& l : leaves) EXPECT_EQ(LeafCount(model, l.symbol), l.halved) << "symbol " << l.symbol;
  EXPECT_EQ(LeafCount(model, 0), 1);
}

TEST(HuffmanModel, RebuildPutsANewNodeAfterEqualCounts) {
  // Symbol 5 at count 3 halves to 2, the last leaf (node 313). The first new
  // node joins nodes 0 and 1 for a count of 2 too, and goes after it, at 314.
  HuffmanModel model;
  model.Update(5);
  model.Update(5);
  model.Rebuild();
  EXPECT_TRUE(Consistent(model));
  EXPECT_EQ(model.Child(313), kHuffNodes + 5);
  EXPECT_EQ(model.Frequency(313), 2);
  EXPECT_EQ(model.Child(314), 0);
  EXPECT_EQ(model.Frequency(314), 2);
}

// A coder and a decoder, each using its fast path, against a model driven by
// Update() alone: all three must hold the same tables after every symbol, and
// every table must stay consistent. The run starts with counts growing like
// Fibonacci numbers from the weight of the untouched leaves, which gives about
// the deepest tree there can be, then goes on through several rebuilds.
TEST(HuffmanModel, CoderAndDecoderStayInStepOverALongRun) {
  HuffmanModel coder;
  HuffmanModel decoder;
  HuffmanModel plain;
  std::mt19937 rng(7);
  std::mt19937_64 noise(8);

  std::vector<int> symbols;
  std::vector<int> chain;
  for (int k = 0, a = 300, b = 300; k < 9; ++k) {
    chain.insert(chain.end(), static_cast<std::size_t>(a), 200 + k);
    const int next = a + b;
    a = b;
    b = next;
  }
  std::shuffle(chain.begin(), chain.end(), rng);
  symbols = chain;
  for (int s = 0; s < 5; ++s) symbols.push_back(s);  // deep leaves get coded too
  std::uniform_int_distribution<int> any(0, kHuffSymbols - 1);
  std::geometric_distribution<int> skewed(0.2);
  for (int i = 0; i < 15000; ++i) symbols.push_back(any(rng));
  for (int i = 0; i < 30000; ++i) symbols.push_back(std::min(skewed(rng), kHuffSymbols - 1));

  int deepest = 0;
  int rebuilds = 0;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const int s = symbols[i];
    const int root = plain.Frequency(kHuffRoot);
    const HuffmanCode code = coder.CodeAndUpdate(s);
    ASSERT_GT(code.length, 0);
    int used = 0;
    // The code on top of the window, random bits after it.
    const std::uint64_t window =
        (static_cast<std::uint64_t>(code.bits) << (64 - code.length)) | (noise() >> code.length);
    ASSERT_EQ(decoder.DecodeAndUpdate(window, used), s) << "at " << i;
    ASSERT_EQ(used, code.length);
    plain.Update(s);
    if (plain.Frequency(kHuffRoot) < root) ++rebuilds;
    ASSERT_TRUE(coder == plain) << "coder differs at " << i;
    ASSERT_TRUE(decoder == plain) << "decoder differs at " << i;
    ASSERT_TRUE(Consistent(plain)) << "at " << i;
    if (i % 64 == 0 || i + 1 == chain.size()) {
      for (int t = 0; t < kHuffSymbols; ++t) deepest = std::max(deepest, plain.CodeLength(t));
      ASSERT_LE(deepest, kHuffMaxDepth);
    }
  }
  // The bound on the depth was really approached, and rebuilds happened.
  EXPECT_GE(deepest, 15);
  EXPECT_GE(rebuilds, 3);
}

}  // namespace
}  // namespace klv5
