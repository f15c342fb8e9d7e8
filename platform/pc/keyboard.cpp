// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc/keyboard.h"

namespace klv5 {

// A ring kept as the index of its oldest key and a count, so full and empty differ without a spare
// slot.
bool KeyboardBuffer::Push(KeyStroke key) {
  if (count_ == kCapacity) return false;
  // With head_ at 13 and count_ at 4, the key goes to slot 2.
  keys_[std::size_t((head_ + count_) % kCapacity)] = key;
  ++count_;
  return true;
}

std::optional<KeyStroke> KeyboardBuffer::Peek() const {
  if (count_ == 0) return std::nullopt;
  return keys_[std::size_t(head_)];
}

std::optional<KeyStroke> KeyboardBuffer::Pop() {
  if (count_ == 0) return std::nullopt;
  const KeyStroke key = keys_[std::size_t(head_)];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return key;
}

}  // namespace klv5
