// SPDX-License-Identifier: GPL-2.0-or-later
// What the terminal can draw, asked at the start: kitty's graphics query (a 1 x 1 image that
// is only checked, never shown), the cell's size in pixels, the largest sixel image
// (XTSMGRAPHICS), then the device attributes,
// which every terminal answers and answers last: an answer to the attributes without one to
// the graphics query means no kitty graphics, and the attributes say whether sixel is there.
#pragma once

#include <string>
#include <string_view>

namespace klv5 {

struct TerminalAbilities {
  bool answered = false;  // the device attributes came
  bool kitty = false;     // kitty's graphics protocol
  bool sixel = false;
  int cellWidth = 0;  // pixels of a character cell, 0 when not said
  int cellHeight = 0;
  int sixelWidth = 0;  // the largest sixel image the terminal shows, 0 when not said
  int sixelHeight = 0;
};

// The questions, in the order the answers are expected.
std::string_view TerminalProbeQuery();

// Takes the terminal's answers to TerminalProbeQuery as they come, in pieces of any size.
class TerminalProbe {
 public:
  // Takes `bytes`; whatever is no answer (keys typed meanwhile) is appended to `other`.
  void Feed(std::string_view bytes, std::string& other);
  // The device attributes came: the answers are complete.
  bool complete() const { return abilities_.answered; }
  const TerminalAbilities& abilities() const { return abilities_; }
  // The bytes of an answer still coming when the wait ends are keys after all: they go to
  // `other`.
  void Finish(std::string& other);

 private:
  // Takes one answer at the start of pending_; false when it needs more bytes.
  bool TakeOne(std::string& other);

  std::string pending_;
  TerminalAbilities abilities_;
};

}  // namespace klv5
