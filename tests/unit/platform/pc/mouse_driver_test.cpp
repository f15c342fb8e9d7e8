// SPDX-License-Identifier: GPL-2.0-or-later
// The mouse driver's button status against the host's input as it comes in batches: a click
// whose press and release come between two looks of the program still shows.
#include "platform/pc/mouse_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace klv5 {
namespace {

// Runs `steps` on a fresh two-button driver and returns what the status queries reported,
// one digit a query (bit 0 left, bit 1 right). Steps: L/l left down/up, R/r right down/up,
// ? a status query (INT 33h function 3), w the program waits or looks for a key,
// 0 a driver reset (function 0).
std::string Reports(const std::string& steps, MouseDriver* out = nullptr) {
  MouseDriver mouse(MouseKind::TwoButtons);
  std::string seen;
  for (char step : steps) {
    CpuRegs r{};
    switch (step) {
      case 'L': mouse.SetButton(0, true); break;
      case 'l': mouse.SetButton(0, false); break;
      case 'R': mouse.SetButton(1, true); break;
      case 'r': mouse.SetButton(1, false); break;
      case 'w': mouse.ForgetSeenPresses(); break;
      case '0':
        r.ax = 0x0000;
        mouse.Interrupt(r, true);
        break;
      case '?':
        r.ax = 0x0003;
        mouse.Interrupt(r, true);
        seen += std::to_string(r.bx);
        break;
      default: break;
    }
  }
  if (out) *out = mouse;
  return seen;
}

TEST(MouseDriverButtons, AClickBetweenTwoLooksIsSeenOnce) {
  struct Case {
    const char* what;
    const char* steps;
    const char* reports;
  };
  const Case cases[] = {
      {"held, then released between looks", "L?w?l?", "110"},
      {"press and release before any query: down for every query of that pass", "Ll???w?", "1110"},
      {"waits before the first query do not lose it", "Llww?w?", "10"},
      {"a press already seen goes at its release", "L?l?", "10"},
      {"a press seen, the program moved on, then the release", "L?wl?", "10"},
      {"one button's click, the other button held", "LlR?w?r?", "320"},
      {"both buttons clicked in one batch", "LlRr?w?", "30"},
      {"a second click after the first was seen", "Ll?wLl?w?", "110"},
      {"nothing pressed", "?w?", "00"},
      {"a reset forgets the click", "Ll0?", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Reports(c.steps), c.reports) << c.what << " (" << c.steps << ")";
}

TEST(MouseDriverButtons, TheHostStateLeavesOutTheHeldPress) {
  MouseDriver mouse;
  Reports("Ll", &mouse);
  EXPECT_EQ(mouse.buttons(), 0);
  EXPECT_EQ(mouse.reportedButtons(), 1);
}

}  // namespace
}  // namespace klv5
