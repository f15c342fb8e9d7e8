// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/status_display.h"

#include <cstdint>
#include <string>

#include "app/reader_state.h"
#include "services/mouse.h"
#include "services/put_string.h"
#include "services/retrace.h"

namespace klv5 {
namespace {

void Line(int line, std::uint8_t colour) {
  switch (line) {
    // Each text gets its own column to sit about centred on 80: the found message has 58
    // characters with its button count, the other 27.
    case 1: PutString(Reader().MouseAvailable ? 12 : 27, 19, colour, 0, Reader().MouseStatus); break;
    case 2: PutString(19, 20, colour, 0, "KLV_LOAD : 80386 or better processor detected"); break;
    case 3: PutString(24, 21, colour, 0, "KLV_LOAD : Decompressing Datafile"); break;
    case 4: PutString(22, 22, colour, 0, "KLV_LOAD : Initializing Sound System"); break;
    default: break;
  }
}

struct LineColour {
  int line;
  std::uint8_t colour;
};

// Each line fades in from dark grey through light grey to white and back out, one line
// behind the other.
constexpr LineColour kStage1[] = {{1, 8}};
constexpr LineColour kStage2[] = {{1, 7}, {2, 8}};
constexpr LineColour kStage3[] = {{1, 15}, {2, 7}, {3, 8}};
constexpr LineColour kStage4[] = {{1, 7}};
constexpr LineColour kStage5[] = {{2, 15}, {3, 7}, {4, 8}};
constexpr LineColour kStage6[] = {{1, 8}, {2, 7}, {3, 15}, {4, 7}};
constexpr LineColour kStage7[] = {{1, 0}, {2, 8}, {3, 7}, {4, 15}};

template <std::size_t N>
void Draw(const LineColour (&lines)[N]) {
  for (const LineColour& l : lines) Line(l.line, l.colour);
}

}  // namespace

void DetectMouse() {
  const MouseResetResult reset = MouseReset();
  ReaderState& r = Reader();
  // The driver answers a reset with 0xFFFF in AX when it is installed, and with the button count
  // in BX.
  if (reset.ax == 0xFFFF) {
    r.MouseAvailable = 1;
    r.MouseStatus = "KLV_LOAD : Microsoft Compatible Mouse Detected (";
    if (reset.bx == 2) r.MouseStatus += "2 buttons)";
    if (reset.bx == 3) r.MouseStatus += "3 buttons)";
  } else {
    r.MouseAvailable = 0;
    r.MouseStatus = "KLV_LOAD : Mouse not found!";
  }
}

void ShowStatusStage(int stage) {
  switch (stage) {
    case 1: Draw(kStage1); break;
    case 2: Draw(kStage2); break;
    case 3: Draw(kStage3); break;
    case 4: Draw(kStage4); break;
    case 5: Draw(kStage5); break;
    case 6: Draw(kStage6); break;
    case 7: Draw(kStage7); break;
    // An unknown stage returns before the wait, so it costs no time.
    default: return;
  }
  WaitRetraces(10);
}

}  // namespace klv5
