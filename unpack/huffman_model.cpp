// SPDX-License-Identifier: GPL-2.0-or-later
#include "unpack/huffman_model.h"

namespace klv5 {

void HuffmanModel::Reset() {
  for (int s = 0; s < kHuffSymbols; ++s) {
    freq_[s] = 1;
    child_[s] = static_cast<std::uint32_t>(s + kHuffNodes);
    parent_[s + kHuffNodes] = static_cast<std::uint32_t>(s);
  }
  // Internal nodes pair up the nodes below them in order: 314 = 0+1, 315 = 2+3, ...
  int i = 0;
  for (int j = kHuffSymbols; j < kHuffNodes; ++j, i += 2) {
    freq_[j] = freq_[i] + freq_[i + 1];
    child_[j] = static_cast<std::uint32_t>(i);
    parent_[i] = parent_[i + 1] = static_cast<std::uint32_t>(j);
  }
  freq_[kHuffNodes] = 0xFFFF;  // stops the scans in Update()
  parent_[kHuffRoot] = 0;
}

void HuffmanModel::Rebuild() {
  // Gather the leaves at the front, in their node order, halving the counts.
  int j = 0;
  for (int i = 0; i < kHuffNodes; ++i) {
    if (child_[i] >= kHuffNodes) {
      freq_[j] = (freq_[i] + 1) / 2;
      child_[j] = child_[i];
      ++j;
    }
  }
  // Join pairs from the bottom; each new node goes after every node whose count
  // is not above its own, so the order stays sorted.
  int i = 0;
  for (j = kHuffSymbols; j < kHuffNodes; ++j, i += 2) {
    const std::uint32_t f = freq_[i] + freq_[i + 1];
    int k = j - 1;
    while (freq_[k] > f) --k;
    ++k;
    for (int m = j; m > k; --m) {
      freq_[m] = freq_[m - 1];
      child_[m] = child_[m - 1];
    }
    freq_[k] = f;
    child_[k] = static_cast<std::uint32_t>(i);
  }
  // Parents from the children.
  for (i = 0; i < kHuffNodes; ++i) {
    const unsigned k = child_[i];
    if (k >= kHuffNodes) {
      parent_[k] = static_cast<std::uint32_t>(i);
    } else {
      parent_[k] = parent_[k + 1] = static_cast<std::uint32_t>(i);
    }
  }
}

}  // namespace klv5
