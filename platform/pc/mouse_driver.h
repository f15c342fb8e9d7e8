// SPDX-License-Identifier: GPL-2.0-or-later
// A Microsoft-compatible mouse driver (INT 33h), or none.
#pragma once

#include <cstdint>

#include "platform/pc/cpu_regs.h"

namespace klv5 {

enum class MouseKind { None, TwoButtons, ThreeButtons };

class MouseDriver {
 public:
  explicit MouseDriver(MouseKind kind = MouseKind::TwoButtons) : kind_(kind) {}

  MouseKind kind() const { return kind_; }
  bool present() const { return kind_ != MouseKind::None; }

  // INT 33h. Without a driver nothing answers and the registers come back unchanged.
  // `textMode` makes reported positions snap to whole character cells (8 units).
  void Interrupt(CpuRegs& regs, bool textMode);

  // Host input: the pointer moves by driver units (one text row is 8), buttons go up or down.
  // The host hands input over in batches, so a click can come and go between two looks of
  // the program: a press that no status query has seen yet is held, and the status shows
  // the button down even after its release, until the program has seen it and then waited
  // or looked for a key (ForgetSeenPresses).
  void MoveBy(int dx, int dy);
  void SetButton(int button, bool down);  // 0 left, 1 right, 2 middle

  // The program waited or looked for a key: held presses that a status query has shown
  // are let go.
  void ForgetSeenPresses();

  int x() const { return x_; }
  int y() const { return y_; }
  // The buttons down on the host (bit n: button n), without the held presses.
  std::uint16_t buttons() const { return buttons_; }
  // The buttons as the status query reports them.
  std::uint16_t reportedButtons() const { return std::uint16_t(buttons_ | held_); }

 private:
  void Reset();

  MouseKind kind_;
  int x_ = 320, y_ = 100;
  int minX_ = 0, maxX_ = 639, minY_ = 0, maxY_ = 199;
  std::uint16_t buttons_ = 0;
  std::uint16_t held_ = 0;  // presses kept visible for the program, one bit a button
  std::uint16_t seen_ = 0;  // of those, the ones a status query has shown
  int cursorLevel_ = -1;    // the pointer shows at 0; it is never shown on our screens
  int motionX_ = 0, motionY_ = 0;
};

}  // namespace klv5
