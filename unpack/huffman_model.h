// SPDX-License-Identifier: GPL-2.0-or-later
// The adaptive Huffman model shared by the LZHUF decoder and encoder.
//
// 314 symbols (256 literals, 58 match lengths) sit at the leaves of a tree of
// 627 nodes. The nodes are kept in order of non-decreasing count, siblings side
// by side at an even/odd index pair, so the tree stays a Huffman tree while the
// counts change. Every coded symbol bumps its leaf and all nodes above it; when
// the root reaches kHuffRebuildLimit the counts are halved and the tree rebuilt.
// Coder and decoder that apply the same updates hold identical tables.
//
// The tables hold 16-bit quantities; they are stored as 32-bit words because
// the decoder's inner loop runs faster on them.
#pragma once

#include <array>
#include <cstdint>

namespace klv5 {

inline constexpr int kHuffSymbols = 314;                 // 256 literals + 58 lengths
inline constexpr int kHuffNodes = 2 * kHuffSymbols - 1;  // 627
inline constexpr int kHuffRoot = kHuffNodes - 1;         // 626
inline constexpr std::uint32_t kHuffRebuildLimit = 0x8000;
// The deepest a leaf can be. The tree is a Huffman tree, so a leaf at depth d
// needs a root count of at least Fibonacci(d+2); the root never exceeds 0x8000
// and Fibonacci(24) = 46368.
inline constexpr int kHuffMaxDepth = 21;

// A symbol's current code: `length` bits, the first one to send in the highest
// position (bit length-1).
struct HuffmanCode {
  std::uint32_t bits = 0;
  int length = 0;
};

class HuffmanModel {
 public:
  HuffmanModel() { Reset(); }

  // Every symbol back to a count of 1, tree in its starting shape.
  void Reset();
  // Counts `symbol` (0..313) once: rebuilds first if the root is at the limit,
  // then moves the symbol's leaf and its ancestors as needed.
  void Update(int symbol);
  // Halves every leaf count (rounding up) and rebuilds the tree from them.
  // Update() calls this by itself; it is public for tests.
  void Rebuild();

  // Walks the tree from the root; `nextBit()` yields 0 or 1. Does not update.
  template <class NextBit>
  int Decode(NextBit&& nextBit) const {
    unsigned n = child_[kHuffRoot];
    while (n < kHuffNodes) n = child_[n + static_cast<unsigned>(nextBit())];
    return static_cast<int>(n) - kHuffNodes;
  }

  // Decode() then Update() in one go, the decoder's fast path: reads the code
  // from the top of `window`, which must hold at least kHuffMaxDepth valid bits,
  // and reuses the nodes the walk passed for the update. Sets `used` to the
  // code's length.
  int DecodeAndUpdate(std::uint64_t window, int& used);

  // Code() then Update() in one go, the encoder's fast path.
  HuffmanCode CodeAndUpdate(int symbol);

  // The code the tree gives `symbol` right now.
  HuffmanCode Code(int symbol) const {
    HuffmanCode c;
    for (unsigned n = parent_[kHuffNodes + symbol]; n != kHuffRoot; n = parent_[n]) {
      c.bits |= (n & 1u) << c.length;
      ++c.length;
    }
    return c;
  }
  // Length of that code, without building it.
  int CodeLength(int symbol) const {
    int length = 0;
    for (unsigned n = parent_[kHuffNodes + symbol]; n != kHuffRoot; n = parent_[n]) ++length;
    return length;
  }

  // Raw tables, for tests and diagnostics.
  // Frequency: node 0..626, plus the 0xFFFF sentinel at 627.
  std::uint16_t Frequency(int node) const { return static_cast<std::uint16_t>(freq_[node]); }
  // Parent: 0..626 the parent of a node (the root's is 0); 627+s the leaf of symbol s.
  int Parent(int index) const { return static_cast<int>(parent_[index]); }
  // Child: first child of an internal node (second is +1), or 627+symbol for a leaf.
  int Child(int node) const { return static_cast<int>(child_[node]); }
  int LeafOf(int symbol) const { return static_cast<int>(parent_[kHuffNodes + symbol]); }

  bool operator==(const HuffmanModel&) const = default;

 private:
  unsigned Exchange(unsigned n, std::uint32_t k);
  void UpdateFrom(unsigned n);

  std::array<std::uint32_t, kHuffNodes + 1> freq_{};
  std::array<std::uint32_t, kHuffNodes + kHuffSymbols> parent_{};
  std::array<std::uint32_t, kHuffNodes> child_{};
};

// Inline: these run once per coded item, in the decoder's inner loop.

inline void HuffmanModel::Update(int symbol) {
  if (freq_[kHuffRoot] == kHuffRebuildLimit) Rebuild();
  UpdateFrom(parent_[kHuffNodes + symbol]);
}

// Node n has just been counted up to k and now outranks its right neighbour:
// it trades places (with its whole subtree) with the last node that still has
// n's old count. The sentinel at 627 ends the scan. Returns n's new place.
inline unsigned HuffmanModel::Exchange(unsigned n, std::uint32_t k) {
  unsigned l = n + 1;
  while (freq_[l + 1] < k) ++l;
  freq_[n] = freq_[l];
  freq_[l] = k;

  const unsigned i = child_[n];
  parent_[i] = l;
  if (i < kHuffNodes) parent_[i + 1] = l;

  const unsigned j = child_[l];
  child_[l] = i;
  parent_[j] = n;
  if (j < kHuffNodes) parent_[j + 1] = n;
  child_[n] = j;
  return l;
}

// Counts node n and every node above it up to the root.
inline void HuffmanModel::UpdateFrom(unsigned n) {
  do {
    const std::uint32_t k = freq_[n] + 1;
    freq_[n] = k;
    if (freq_[n + 1] < k) n = Exchange(n, k);
    n = parent_[n];
  } while (n != 0);
}

// Forced inline: a call here costs the decoder's loop its registers.
[[gnu::always_inline]] inline int HuffmanModel::DecodeAndUpdate(std::uint64_t window, int& used) {
  // The nodes passed on the way down, root's child first. Until the first
  // exchange they are exactly the parents the update would look up.
  std::array<unsigned, kHuffMaxDepth + 1> path;
  int depth = 0;
  unsigned n = child_[kHuffRoot];
  unsigned c;
  while (true) {
    const unsigned bit = static_cast<unsigned>(window >> 63);
    window <<= 1;
    path[depth++] = n + bit;
    // Indexing a table shifted by the bit keeps the add off the chain of
    // loads; the empty asm stops the compiler from folding it back in.
    const std::uint32_t* row = child_.data() + bit;
    asm("" : "+r"(row));
    c = row[n];
    // The depth test only keeps a broken table from running off `path`.
    if (c >= kHuffNodes || depth > kHuffMaxDepth) break;
    n = c;
  }
  used = depth;
  const int symbol = static_cast<int>(c) - kHuffNodes;
  if (freq_[kHuffRoot] == kHuffRebuildLimit) [[unlikely]] {
    Update(symbol);
    return symbol;
  }
  for (int i = depth - 1; i >= 0; --i) {
    const unsigned m = path[i];
    const std::uint32_t k = freq_[m] + 1;
    freq_[m] = k;
    if (freq_[m + 1] < k) [[unlikely]] {
      // The tree changes shape here; from the new place, follow the parent links.
      UpdateFrom(parent_[Exchange(m, k)]);
      return symbol;
    }
  }
  ++freq_[kHuffRoot];  // the root is never exchanged: the sentinel outranks it
  return symbol;
}

inline HuffmanCode HuffmanModel::CodeAndUpdate(int symbol) {
  // The nodes from the leaf up to the root's child.
  std::array<unsigned, kHuffMaxDepth + 1> path;
  int depth = 0;
  HuffmanCode c;
  for (unsigned n = parent_[kHuffNodes + symbol]; n != kHuffRoot && depth <= kHuffMaxDepth; n = parent_[n]) {
    path[depth++] = n;
    c.bits |= (n & 1u) << c.length;
    ++c.length;
  }
  if (freq_[kHuffRoot] == kHuffRebuildLimit) {
    Update(symbol);
    return c;
  }
  for (int i = 0; i < depth; ++i) {
    const unsigned m = path[i];
    const std::uint32_t k = freq_[m] + 1;
    freq_[m] = k;
    if (freq_[m + 1] < k) {
      UpdateFrom(parent_[Exchange(m, k)]);
      return c;
    }
  }
  ++freq_[kHuffRoot];
  return c;
}

}  // namespace klv5
