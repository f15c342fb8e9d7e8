// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard buffer as the BIOS keeps it, and the names of keys in scripts.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/pc/key_names.h"
#include "tests/support/virtual_pc.h"

namespace klv5 {
namespace {

using test::VirtualPc;

// Drives the emulated keyboard with short scripts and reads it back through KeyWaiting and
// ReadKey, as a program would. A key with an ASCII code takes one read, while an extended key
// takes two, a zero and then its scan code, so callers must read again after a zero. The last test
// looks names up with KeyByName directly and needs no machine.
TEST(Keyboard, ExtendedKeyReadsAsZeroThenItsScanCode) {
  VirtualPc pc("key F1\nkey a\nkey Down\n");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_TRUE(KeyWaiting());  // the scan code is still to be read
  EXPECT_EQ(ReadKey(), 0x3B);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 0x50);
}

TEST(Keyboard, AWaitingKeyStaysWaiting) {
  VirtualPc pc("key Esc\n");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting());
  // Still one key after two looks: KeyWaiting takes nothing out of the buffer, only ReadKey does.
  EXPECT_EQ(pc.machine().keyboard().Count(), 1);
  EXPECT_EQ(ReadKey(), 27);
  EXPECT_EQ(pc.machine().keyboard().Count(), 0);
}

TEST(Keyboard, BufferHoldsFifteenKeysAndDropsTheRest) {
  VirtualPc pc("text abcdefghijklmnopq\n");
  EXPECT_TRUE(KeyWaiting());
  // The script types 17 letters, a to q; the first 15 stay and the late p and q are lost, so older
  // keys are not overwritten.
  EXPECT_EQ(pc.machine().keyboard().Count(), KeyboardBuffer::kCapacity);
  std::string got;
  for (int i = 0; i < KeyboardBuffer::kCapacity; ++i) got += char(ReadKey());
  EXPECT_EQ(got, "abcdefghijklmno");
}

TEST(Keyboard, KeyNamesGiveBiosCodes) {
  struct Case {
    const char* name;
    std::uint8_t ascii, scan;
  };
  for (const Case& c :
       {Case{"Esc", 27, 0x01},   Case{"Enter", 13, 0x1C}, Case{"Tab", 9, 0x0F},  Case{"Backspace", 8, 0x0E},
        Case{"Space", 32, 0x39}, Case{"Up", 0, 0x48},     Case{"Down", 0, 0x50}, Case{"Left", 0, 0x4B},
        Case{"Right", 0, 0x4D},  Case{"Home", 0, 0x47},   Case{"End", 0, 0x4F},  Case{"PgUp", 0, 0x49},
        Case{"PgDn", 0, 0x51},   Case{"Ins", 0, 0x52},    Case{"Del", 0, 0x53},  Case{"F1", 0, 0x3B},
        Case{"F2", 0, 0x3C},     Case{"F10", 0, 0x44},    Case{"a", 'a', 0x1E},  Case{"S", 'S', 0x1F},
        Case{"?", '?', 0x35}}) {
    const auto key = KeyByName(c.name);
    ASSERT_TRUE(key.has_value()) << c.name;
    EXPECT_EQ(key->ascii, c.ascii) << c.name;
    EXPECT_EQ(key->scan, c.scan) << c.name;
  }
  // Names match exactly, case included, and function keys outside the known range are refused, as
  // are an empty name and two letters together.
  for (const char* bad : {"F0", "F11", "esc", "Escape", "ab", ""}) EXPECT_FALSE(KeyByName(bad).has_value()) << bad;
}

}  // namespace
}  // namespace klv5
