// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc/mouse_driver.h"

#include <algorithm>

namespace klv5 {

// Keeps a pointer position, button state and motion counters, which MoveBy and SetButton feed from
// the host and Interrupt reports to the program. The position stays within limits that the program
// can set. A press is latched in held_ so that a quick click is not missed; a status query marks
// it in seen_, after which a release or ForgetSeenPresses drops it.
void MouseDriver::Reset() {
  minX_ = 0;
  maxX_ = 639;
  minY_ = 0;
  maxY_ = 199;
  x_ = (minX_ + maxX_ + 1) / 2;
  y_ = (minY_ + maxY_ + 1) / 2;
  cursorLevel_ = -1;
  motionX_ = motionY_ = 0;
  // buttons_ stays as it is, so a button still down on the host is reported down after a reset.
  held_ = seen_ = 0;
}

void MouseDriver::Interrupt(CpuRegs& r, bool textMode) {
  if (!present()) return;
  // Only the reported value is rounded down: 323 reads as 320 while x_ keeps 323.
  const auto report = [textMode](int v) { return std::uint16_t(textMode ? (v & ~7) : v); };
  switch (r.ax) {
    case 0x0000:  // reset and status
    case 0x0021:  // software reset
      Reset();
      r.ax = 0xFFFF;
      r.bx = kind_ == MouseKind::ThreeButtons ? 3 : 2;
      break;
    case 0x0001:
      // The level stops at 0, so two hides need two shows, but extra shows don't add up.
      if (cursorLevel_ < 0) ++cursorLevel_;
      break;
    case 0x0002: --cursorLevel_; break;
    case 0x0003:
      r.bx = reportedButtons();
      seen_ = held_;
      r.cx = report(x_);
      r.dx = report(y_);
      break;
    case 0x0004:
      // Read as signed, 0xFFFF is -1 and clamps to the lower limit, not the upper.
      x_ = std::clamp(int(std::int16_t(r.cx)), minX_, maxX_);
      y_ = std::clamp(int(std::int16_t(r.dx)), minY_, maxY_);
      break;
    case 0x0007:
      // Limits may come in either order; std::clamp needs the lower one first.
      minX_ = std::min<int>(std::int16_t(r.cx), std::int16_t(r.dx));
      maxX_ = std::max<int>(std::int16_t(r.cx), std::int16_t(r.dx));
      x_ = std::clamp(x_, minX_, maxX_);
      break;
    case 0x0008:
      minY_ = std::min<int>(std::int16_t(r.cx), std::int16_t(r.dx));
      maxY_ = std::max<int>(std::int16_t(r.cx), std::int16_t(r.dx));
      y_ = std::clamp(y_, minY_, maxY_);
      break;
    case 0x000B:  // motion counters since the last call, in mickeys
      r.cx = std::uint16_t(motionX_);
      r.dx = std::uint16_t(motionY_);
      motionX_ = motionY_ = 0;
      break;
    default: break;
  }
}

void MouseDriver::MoveBy(int dx, int dy) {
  if (!present()) return;
  x_ = std::clamp(x_ + dx, minX_, maxX_);
  y_ = std::clamp(y_ + dy, minY_, maxY_);
  // Counts the full movement even where the limits stop the pointer.
  motionX_ += dx;
  motionY_ += dy;
}

void MouseDriver::SetButton(int button, bool down) {
  if (!present() || button < 0 || button > 2) return;
  if (button == 2 && kind_ != MouseKind::ThreeButtons) return;
  const std::uint16_t bit = std::uint16_t(1u << button);
  if (down) {
    buttons_ = std::uint16_t(buttons_ | bit);
    held_ = std::uint16_t(held_ | bit);
    // A fresh press is unseen again; otherwise ForgetSeenPresses could drop it before any query
    // shows it.
    seen_ = std::uint16_t(seen_ & ~bit);
  } else {
    buttons_ = std::uint16_t(buttons_ & ~bit);
    // A press the program has seen already needs no holding past its release.
    if (seen_ & bit) held_ = std::uint16_t(held_ & ~bit);
  }
}

void MouseDriver::ForgetSeenPresses() {
  held_ = std::uint16_t(held_ & ~seen_);
  seen_ = 0;
}

}  // namespace klv5
