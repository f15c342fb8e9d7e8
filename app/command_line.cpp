// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/command_line.h"

#include "app/reader_state.h"
#include "platform/dos/pc.h"

namespace klv5 {
namespace {

// Matches one argument against two three-character prefixes and a question mark, and keeps the
// result as flags in the run state for later stages to read. The size test comes before the
// indexing, so a shorter argument fails without a read past its end. The help text is a literal
// shared with the program's own help output.
bool StartsWith3(std::string_view text, const char* three) {
  return text.size() >= 3 && text[0] == three[0] && text[1] == three[1] && text[2] == three[2];
}

}  // namespace

void ParseOwnOption(std::string_view text) {
  // Characters after the third are not looked at, so "noload" and "nolx" both match, while "Nol"
  // does not.
  if (StartsWith3(text, "NOL") || StartsWith3(text, "nol")) {
    Reader().NoLoad = 1;
  } else if (StartsWith3(text, "NOV") || StartsWith3(text, "nov")) {
    Reader().NoVga = 1;
  } else if (!text.empty() && text[0] == '?') {
    WriteStdout(HelpText());
    ExitProgram(0);
  }
}

// The view points at a string literal, so it stays valid for the whole run and callers need not
// copy it.
std::string_view HelpText() {
  return "\n\nKelvarro Electronic Magazine - COMMAND LINE OPTIONS\n"
         "------------------------------------------------------------------------------\n"
         "/noload Doesn't use the klv5.cfg file from the last time you ran the mag\n"
         "/novga  Skips the vga intro effects\n"
         "/sx     Force Sound Device x (1 = GUS, 2 = PAS, 3 = WSS, 4 = SB, 5 = No Sound)\n"
         "/pxxx   Force I/O port xxx (hex) for Sound Device\n"
         "/ix     Force IRQ x for Sound Device\n"
         "/dx     Force DMA channel x for Sound Device\n"
         "/cx     Force sound card type x for Sound Device\n"
         "/mxxxx  Set mixing rate to xxxx Hz\n"
         "/oxxx   Force output mode (8 = 8-bit, 1 = 16-bit, s = stereo, m = mono)\n"
         "/e      Disable EMS usage\n"
         "/t      Disable ProTracker BPM tempos\n"
         "/u      Enable Surround sound\n"
         "/b      Disable Virtual DMA usage\n"
         "/ax     Force amplification level x\n"
         "------------------------------------------------------------------------------";
}

}  // namespace klv5
