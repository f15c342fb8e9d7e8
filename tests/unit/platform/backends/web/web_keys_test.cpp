// SPDX-License-Identifier: GPL-2.0-or-later
// The web page's keys as the BIOS reports them: a key event's code with its modifiers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/backends/web/web_keys.h"

namespace klv5 {
namespace {

std::string Show(const std::optional<KeyStroke>& k) {
  if (!k) return "none";
  char text[16];
  std::snprintf(text, sizeof text, "%02X/%02X", k->ascii, k->scan);
  return text;
}

TEST(WebKeys, KeyCodesGiveTheBiosCodesOfTheWindowsTable) {
  struct Case {
    const char* code;
    int modifiers;
    const char* expected;
  };
  const Case cases[] = {
      {"Escape", 0, "1B/01"},
      {"Enter", 0, "0D/1C"},
      {"NumpadEnter", 0, "0D/1C"},
      {"Backspace", 0, "08/0E"},
      {"Tab", 0, "09/0F"},
      {"Tab", kWebShift, "00/0F"},
      {"ArrowUp", 0, "00/48"},
      {"ArrowDown", 0, "00/50"},
      {"ArrowLeft", 0, "00/4B"},
      {"ArrowRight", 0, "00/4D"},
      {"Home", 0, "00/47"},
      {"End", 0, "00/4F"},
      {"PageUp", 0, "00/49"},
      {"PageDown", 0, "00/51"},
      {"Insert", 0, "00/52"},
      {"Delete", 0, "00/53"},
      {"F1", 0, "00/3B"},
      {"F10", 0, "00/44"},
      {"F1", kWebShift, "00/54"},
      {"F10", kWebCtrl, "00/67"},
      {"F3", kWebAlt, "00/6A"},
      {"ArrowLeft", kWebCtrl, "00/73"},
      {"PageUp", kWebCtrl, "00/84"},
      {"Enter", kWebCtrl, "0A/1C"},
      {"Backspace", kWebCtrl, "7F/0E"},
      {"KeyA", kWebCtrl, "01/1E"},
      {"KeyZ", kWebCtrl, "1A/2C"},
      // The keypad's cursor block without Num Lock; with it the digits come as text.
      {"Numpad8", 0, "00/48"},
      {"Numpad3", 0, "00/51"},
      {"NumpadDecimal", 0, "00/53"},
      {"Numpad8", kWebNumLock, "none"},
      {"Numpad5", 0, "none"},
      // Keys that type a character come as text; keys the BIOS never reports; codes that
      // only look like ours.
      {"KeyA", 0, "none"},
      {"KeyA", kWebShift, "none"},
      {"KeyA", kWebCtrl | kWebAlt, "none"},
      {"Space", 0, "none"},
      {"ShiftLeft", kWebShift, "none"},
      {"F11", 0, "none"},
      {"Keya", kWebCtrl, "none"},
      {"KeyAB", kWebCtrl, "none"},
      {"", 0, "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(BiosKeyForWebKey(c.code, c.modifiers)), c.expected) << c.code << " modifiers " << c.modifiers;
  }
}

TEST(HostKeys, WheelNotchesTypeUpOrDownAtMostTenATurn) {
  struct Case {
    int notches;
    std::size_t keys;
    std::uint8_t scan;
  };
  for (const Case& c : {Case{1, 1, scan::kUp}, Case{3, 3, scan::kUp}, Case{-2, 2, scan::kDown}, Case{25, 10, scan::kUp},
                        Case{-40, 10, scan::kDown}, Case{0, 0, 0}}) {
    const std::vector<KeyStroke> keys = BiosKeysForWheel(c.notches);
    ASSERT_EQ(keys.size(), c.keys) << c.notches;
    for (const KeyStroke& k : keys) {
      EXPECT_EQ(k.ascii, 0) << c.notches;
      EXPECT_EQ(k.scan, c.scan) << c.notches;
    }
  }
}

}  // namespace
}  // namespace klv5
