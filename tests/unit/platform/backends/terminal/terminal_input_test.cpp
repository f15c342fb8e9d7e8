// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace klv5 {
namespace {

using Ev = TerminalEvent;

std::vector<Ev> Parse(std::string_view bytes, TerminalInputParser& parser, Nanos now = 0) {
  std::vector<Ev> out;
  parser.Feed(bytes, now, out);
  return out;
}

std::vector<Ev> Parse(std::string_view bytes) {
  TerminalInputParser parser;
  return Parse(bytes, parser);
}

constexpr KeyStroke Ext(std::uint8_t s) { return {0, s}; }

std::string Describe(const std::vector<Ev>& events) {
  std::string s;
  for (const Ev& e : events) {
    switch (e.kind) {
      case Ev::Kind::Key: s += "key(" + std::to_string(e.key.ascii) + "," + std::to_string(e.key.scan) + ") "; break;
      case Ev::Kind::MouseMove: s += "move(" + std::to_string(e.dx) + "," + std::to_string(e.dy) + ") "; break;
      case Ev::Kind::MouseButton: s += "button(" + std::to_string(e.button) + (e.down ? ",down) " : ",up) "); break;
    }
  }
  return s;
}

struct SequenceCase {
  const char* terminal;
  std::string bytes;
  KeyStroke key;
};

// What xterm, a VT220, rxvt and the Linux console send for the keys the reader knows.
const SequenceCase kSequences[] = {
    {"xterm", "\x1b[A", Ext(scan::kUp)},
    {"xterm", "\x1b[B", Ext(scan::kDown)},
    {"xterm", "\x1b[C", Ext(scan::kRight)},
    {"xterm", "\x1b[D", Ext(scan::kLeft)},
    {"xterm app", "\x1bOA", Ext(scan::kUp)},
    {"xterm app", "\x1bOB", Ext(scan::kDown)},
    {"xterm app", "\x1bOC", Ext(scan::kRight)},
    {"xterm app", "\x1bOD", Ext(scan::kLeft)},
    {"xterm", "\x1b[H", Ext(scan::kHome)},
    {"xterm", "\x1b[F", Ext(scan::kEnd)},
    {"xterm app", "\x1bOH", Ext(scan::kHome)},
    {"xterm app", "\x1bOF", Ext(scan::kEnd)},
    {"xterm", "\x1b[2~", Ext(scan::kIns)},
    {"xterm", "\x1b[3~", Ext(scan::kDel)},
    {"xterm", "\x1b[5~", Ext(scan::kPgUp)},
    {"xterm", "\x1b[6~", Ext(scan::kPgDn)},
    {"xterm", "\x1bOP", Ext(scan::kF1)},
    {"xterm", "\x1bOQ", Ext(0x3C)},
    {"xterm", "\x1bOR", Ext(0x3D)},
    {"xterm", "\x1bOS", Ext(0x3E)},
    {"xterm", "\x1b[15~", Ext(0x3F)},
    {"xterm", "\x1b[17~", Ext(0x40)},
    {"xterm", "\x1b[18~", Ext(0x41)},
    {"xterm", "\x1b[19~", Ext(0x42)},
    {"xterm", "\x1b[20~", Ext(0x43)},
    {"xterm", "\x1b[21~", Ext(scan::kF10)},
    {"xterm Ctrl+Up", "\x1b[1;5A", Ext(scan::kUp)},
    {"xterm Shift+End", "\x1b[1;2F", Ext(scan::kEnd)},
    {"xterm Shift+F1", "\x1b[1;2P", Ext(scan::kF1)},
    {"xterm Ctrl+Del", "\x1b[3;5~", Ext(scan::kDel)},
    {"xterm Alt+F5", "\x1b[15;3~", Ext(0x3F)},
    {"old xterm Shift+F2", "\x1bO2Q", Ext(0x3C)},
    {"xterm Shift+Tab", "\x1b[Z", Ext(scan::kTab)},
    {"xterm keypad Enter", "\x1bOM", {13, scan::kEnter}},
    {"vt220 Find", "\x1b[1~", Ext(scan::kHome)},
    {"vt220 Select", "\x1b[4~", Ext(scan::kEnd)},
    {"vt220", "\x1b[11~", Ext(scan::kF1)},
    {"vt220", "\x1b[12~", Ext(0x3C)},
    {"vt220", "\x1b[13~", Ext(0x3D)},
    {"vt220", "\x1b[14~", Ext(0x3E)},
    {"rxvt", "\x1b[7~", Ext(scan::kHome)},
    {"rxvt", "\x1b[8~", Ext(scan::kEnd)},
    {"linux", "\x1b[[A", Ext(scan::kF1)},
    {"linux", "\x1b[[B", Ext(0x3C)},
    {"linux", "\x1b[[C", Ext(0x3D)},
    {"linux", "\x1b[[D", Ext(0x3E)},
    {"linux", "\x1b[[E", Ext(0x3F)},
    {"linux", "\x1b[17~", Ext(0x40)},
    {"any", "\r", {13, scan::kEnter}},
    {"any", "\n", {13, scan::kEnter}},
    {"any", "\x7f", {8, scan::kBackspace}},
    {"any", "\x08", {8, scan::kBackspace}},
    {"any", "\t", {9, scan::kTab}},
    {"any", " ", {32, scan::kSpace}},
    {"any", "a", {'a', 0x1E}},
    {"any", "S", {'S', 0x1F}},
    {"any", "?", {'?', 0x35}},
    {"any Ctrl+A", "\x01", {1, 0x1E}},
    {"any Ctrl+Z", "\x1a", {0x1A, 0x2C}},
    {"UTF-8", "\xc3\xa9", {0x82, 0}},
    {"UTF-8", "\xc3\x9c", {0x9A, 0}},
    {"UTF-8", "\xc2\xa3", {0x9C, 0}},
    {"UTF-8", "\xe2\x96\x91", {0xB0, 0}},
    {"UTF-8", "\xce\xb1", {0xE0, 0}},
    {"UTF-8", "\xe2\x86\x91", {0x18, 0}},
};

TEST(TerminalInput, SequencesOfRealTerminals) {
  for (const SequenceCase& c : kSequences) {
    const std::vector<Ev> events = Parse(c.bytes);
    ASSERT_EQ(events.size(), 1u) << c.terminal << " " << Describe(events);
    EXPECT_EQ(events[0], Ev::Press(c.key))
        << c.terminal << " got " << Describe(events) << " for the sequence of " << int(c.key.scan);
  }
}

TEST(TerminalInput, WhatGivesNoKey) {
  // A character outside code page 437, Ctrl+Space, a keypad 5 of the Linux console, a
  // focus report and an unknown function key: nothing, and nothing left over.
  for (const std::string& bytes : {std::string("\xe2\x82\xac"), std::string(1, '\0'), std::string("\x1b[G"),
                                   std::string("\x1b[I"), std::string("\x1b[25~")}) {
    TerminalInputParser parser;
    EXPECT_TRUE(Parse(bytes, parser).empty()) << bytes;
    EXPECT_FALSE(parser.Deadline().has_value());
  }
}

TEST(TerminalInput, SeveralKeysInOneRead) {
  const std::vector<Ev> events = Parse("ab\x1b[B\x1b[6~\xc3\xa4\r");
  const std::vector<Ev> want = {Ev::Press({'a', 0x1E}),      Ev::Press({'b', 0x30}), Ev::Press(Ext(scan::kDown)),
                                Ev::Press(Ext(scan::kPgDn)), Ev::Press({0x84, 0}),   Ev::Press({13, scan::kEnter})};
  EXPECT_EQ(events, want) << Describe(events);
}

TEST(TerminalInput, LoneEscWaitsForItsTimeOut) {
  TerminalInputParser parser;
  EXPECT_TRUE(Parse("\x1b", parser, 1000).empty());
  ASSERT_TRUE(parser.Deadline().has_value());
  EXPECT_EQ(*parser.Deadline(), 1000 + kLoneEscTimeout);
  std::vector<Ev> out;
  parser.Expire(1000 + kLoneEscTimeout - 1, out);
  EXPECT_TRUE(out.empty());
  parser.Expire(1000 + kLoneEscTimeout, out);
  EXPECT_EQ(out, std::vector<Ev>{Ev::Press({27, scan::kEsc})});
  EXPECT_FALSE(parser.Deadline().has_value());
}

TEST(TerminalInput, SequenceSplitAcrossReads) {
  TerminalInputParser parser;
  EXPECT_TRUE(Parse("\x1b", parser, 0).empty());
  EXPECT_TRUE(Parse("[1", parser, 10 * kNsPerMs).empty());
  // Still unfinished: its time-out counts from the Esc, not from the last bytes.
  EXPECT_EQ(*parser.Deadline(), kLoneEscTimeout);
  EXPECT_EQ(Parse("5~", parser, 20 * kNsPerMs), std::vector<Ev>{Ev::Press(Ext(0x3F))});
  // A sequence cut short for good: the Esc key, then the bytes after it as typed.
  EXPECT_TRUE(Parse("\x1b[", parser, 100 * kNsPerMs).empty());
  std::vector<Ev> out;
  parser.Expire(100 * kNsPerMs + kLoneEscTimeout, out);
  EXPECT_EQ(out, (std::vector<Ev>{Ev::Press({27, scan::kEsc}), Ev::Press({'[', 0x1A})})) << Describe(out);
  // Half of a UTF-8 character that never ends is dropped.
  EXPECT_TRUE(Parse("\xe2\x96", parser, 200 * kNsPerMs).empty());
  out.clear();
  parser.Expire(200 * kNsPerMs + kLoneEscTimeout, out);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(parser.Deadline().has_value());
}

TEST(TerminalInput, EscFollowedByOtherBytes) {
  // Esc Esc and Alt+x (Esc then x) come as two keys; Esc then a sequence as Esc and the key.
  EXPECT_EQ(Parse("\x1b\x1b[A"), (std::vector<Ev>{Ev::Press({27, scan::kEsc}), Ev::Press(Ext(scan::kUp))}));
  EXPECT_EQ(Parse("\x1bx"), (std::vector<Ev>{Ev::Press({27, scan::kEsc}), Ev::Press({'x', 0x2D})}));
  // A sequence broken off by a control byte is dropped, and the byte read.
  EXPECT_EQ(Parse("\x1b[1\x01"), std::vector<Ev>{Ev::Press({1, 0x1E})});
}

TEST(TerminalInput, SgrMouseReports) {
  TerminalInputParser parser;
  // The first report sets the pointer's cell without a move.
  EXPECT_EQ(Parse("\x1b[<0;10;5M", parser), std::vector<Ev>{Ev::Button(0, true)});
  // Motion with the left button held, two rows down: 16 units.
  EXPECT_EQ(Parse("\x1b[<32;10;7M", parser), std::vector<Ev>{Ev::Move(0, 16)});
  EXPECT_EQ(Parse("\x1b[<0;12;6m", parser), (std::vector<Ev>{Ev::Move(16, -8), Ev::Button(0, false)}));
  // Motion with no button, then the right and the middle button (the driver's 1 and 2).
  EXPECT_EQ(Parse("\x1b[<35;12;3M", parser), std::vector<Ev>{Ev::Move(0, -24)});
  EXPECT_EQ(Parse("\x1b[<2;12;3M\x1b[<2;12;3m", parser), (std::vector<Ev>{Ev::Button(1, true), Ev::Button(1, false)}));
  EXPECT_EQ(Parse("\x1b[<1;12;3M", parser), std::vector<Ev>{Ev::Button(2, true)});
  // Modifier bits (Ctrl = 16) do not change the button.
  EXPECT_EQ(Parse("\x1b[<16;12;3M", parser), std::vector<Ev>{Ev::Button(0, true)});
  // The wheel turns as Up and Down.
  EXPECT_EQ(Parse("\x1b[<64;12;3M\x1b[<65;12;3M", parser),
            (std::vector<Ev>{Ev::Press(Ext(scan::kUp)), Ev::Press(Ext(scan::kDown))}));
  // After a resize the next report only sets the cell again.
  parser.ForgetPointer();
  EXPECT_TRUE(Parse("\x1b[<35;40;20M", parser).empty());
  EXPECT_EQ(Parse("\x1b[<35;40;21M", parser), std::vector<Ev>{Ev::Move(0, 8)});
  // A report split across reads waits for its end.
  EXPECT_TRUE(Parse("\x1b[<35;40;2", parser).empty());
  EXPECT_EQ(Parse("3M", parser), std::vector<Ev>{Ev::Move(0, 16)});
}

TEST(TerminalInput, X10MouseReports) {
  TerminalInputParser parser;
  auto report = [](int code, int column, int row) {
    return std::string("\x1b[M") + char(32 + code) + char(32 + column) + char(32 + row);
  };
  EXPECT_EQ(Parse(report(0, 10, 5), parser), std::vector<Ev>{Ev::Button(0, true)});
  EXPECT_EQ(Parse(report(32, 10, 6), parser), std::vector<Ev>{Ev::Move(0, 8)});
  // A release names no button: the ones held go up.
  EXPECT_EQ(Parse(report(3, 10, 6), parser), std::vector<Ev>{Ev::Button(0, false)});
  EXPECT_EQ(Parse(report(35, 10, 8), parser), std::vector<Ev>{Ev::Move(0, 16)});
}

// The answers of a terminal to the questions asked at the start, come after their wait: no
// key, whatever comes around them; Alt+_ alone is still Esc and _.
TEST(TerminalInput, LateAnswersOfTheTerminalAreNoKeys) {
  EXPECT_EQ(Parse("\x1b_Gi=31;OK\x1b\\x\x1b[?62;4c\x1b[6;16;8t\x1b[?2;0;1000;1000S\x1bP>|xterm(390)\x1b\\"),
            std::vector<Ev>{Ev::Press({'x', 0x2D})});
  TerminalInputParser parser;
  EXPECT_EQ(Parse("\x1b_Gi=31;EN", parser, 0), std::vector<Ev>{});
  EXPECT_EQ(Parse("OENT\x1b\\\x1b[B", parser, 0), std::vector<Ev>{Ev::Press(Ext(scan::kDown))});
  EXPECT_EQ(Parse("\x1b_", parser, 0), std::vector<Ev>{});
  std::vector<Ev> out;
  parser.Expire(kLoneEscTimeout, out);
  EXPECT_EQ(out, (std::vector<Ev>{Ev::Press({27, scan::kEsc}), Ev::Press({'_', 0x0C})})) << Describe(out);
}

TEST(TerminalInput, RandomBytesNeverHang) {
  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round) {
    TerminalInputParser parser;
    std::string bytes;
    const int length = int(random() % 64);
    for (int i = 0; i < length; ++i) {
      // Mostly the bytes sequences are made of.
      const char pool[] = "\x1b[O<;0123456789~ABCDHFMmPZ_\\\xc3\xa9\xe2";
      bytes += random() % 4 ? pool[random() % (sizeof pool - 1)] : char(random());
    }
    std::vector<Ev> out;
    for (std::size_t at = 0; at < bytes.size(); at += 7) parser.Feed(std::string_view(bytes).substr(at, 7), 0, out);
    parser.Expire(kLoneEscTimeout, out);
    EXPECT_FALSE(parser.Deadline().has_value()) << "round " << round;
    std::size_t keys = 0;
    for (const Ev& e : out) keys += e.kind == Ev::Kind::Key;
    EXPECT_LE(keys, bytes.size());
  }
}

}  // namespace
}  // namespace klv5
