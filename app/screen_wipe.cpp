// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/screen_wipe.h"

#include <cstring>

#include "platform/dos/pc.h"
#include "services/retrace.h"

namespace klv5 {
namespace {

std::uint8_t* Cell(int row, int column) { return TextMemory() + row * 160 + column * 2; }

}  // namespace

void OpeningScreenWipe() {
  for (int pass = 0; pass < 80; ++pass) {
    // The cells move one at a time, two-byte copies from the far end backwards.
    for (int k = 80; k >= 1; --k) {
      for (int row = 0; row < 25; row += 2) {
        if (k > 1) {
          std::memcpy(Cell(row, k - 1), Cell(row, k - 2), 2);
        } else {
          std::memset(Cell(row, 0), 0, 2);
        }
      }
      for (int row = 1; row < 25; row += 2) {
        if (k > 1) {
          std::memcpy(Cell(row, 80 - k), Cell(row, 81 - k), 2);
        } else {
          std::memset(Cell(row, 79), 0, 2);
        }
      }
    }
    WaitRetraces(2);
  }
}

}  // namespace klv5
