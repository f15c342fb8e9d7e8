// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/sound_setup.h"

#include <cstdio>
#include <cstring>

#include "content/content_layout.h"
#include "platform/dos/pc.h"
#include "platform/pc/keyboard.h"
#include "platform/sound_kit/sound_kit.h"

namespace klv5 {
namespace {

// The set-up screens are drawn over screen page 5 of the content file.
constexpr long kPage5Offset = long(PageOffset(5));

// Clears first, so a content file that cannot be opened leaves a blank background and the set-up
// still goes on. The port and rate screens call it again to wipe the input box.
void DrawBackground() {
  ClearScreen();
  std::FILE* f = DosOpen("klv5.tmp", "rb");
  if (!f) return;
  // The page goes through a local buffer and reaches the screen only when complete; a failed seek
  // or short read shows nothing of it.
  std::uint8_t page[kPageBytes] = {};
  if (std::fseek(f, kPage5Offset, SEEK_SET) == 0 && std::fread(page, 1, kPageBytes, f) == kPageBytes)
    std::memcpy(TextMemory(), page, kPageBytes);
  std::fclose(f);
}

// Coordinates count from 1, with two bytes to a cell and 160 to a row: x 3, y 17 is offset 16 *
// 160 + 2 * 2 = 2564. Cells off the screen are dropped, so a box that is too wide is clipped and
// does not write elsewhere in memory.
void PutCell(int x, int y, std::uint8_t ch, std::uint8_t attr) {
  if (x < 1 || x > 80 || y < 1 || y > 25) return;
  std::uint8_t* cell = TextMemory() + (y - 1) * 160 + (x - 1) * 2;
  cell[0] = ch;
  cell[1] = attr;
}

// A value typed in the box: hexadecimal or decimal digits only, empty is 0; -1 otherwise.
long ParseTyped(const std::string& text, bool hex) {
  long v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return -1;
    // In hexadecimal "1F" gives 1, then 1 * 16 + 15 = 31. There is no overflow test here: the
    // callers' limits of 3 and 5 characters keep the value at or below FFFh or 99999.
    v = v * (hex ? 16 : 10) + d;
  }
  return v;
}

}  // namespace

// Redraws the entries after each key pair and keeps the choice in `selected`. Enter returns that
// index unchecked, so the caller must pass one that is valid for the list.
int RunSetupList(const std::vector<std::string>& entries, int selected) {
  // Blanks columns 3 to 78 of the list rows, since the previous list may have had more or longer
  // entries.
  for (int row = 17; row <= 22; ++row) {
    MoveCursor(3, row);
    ConsoleStreamWrite(std::string(76, ' '));
  }
  const int count = int(entries.size());
  for (;;) {
    for (int i = 0; i < count; ++i) {
      const std::string& text = entries[std::size_t(i)];
      int x, y;
      // Entries 0 to 4 go down the left column, 5 to 9 down the right, and a later one is centred
      // on row 22: a text of 23 characters starts at 40 - 11 = 29. The layout has room for eleven
      // entries.
      if (i < 5) x = 3, y = 17 + i;
      else if (i < 10) x = 50, y = 17 + i - 5;
      else x = 40 - int(text.size()) / 2, y = 22;
      SetTextColour(i == selected ? 14 : 6);
      MoveCursor(x, y);
      ConsoleWrite(text);
    }
    const std::uint8_t key = ReadKey();
    if (key == 13) return selected;
    if (key == 27) return -1;
    // An extended key arrives as 0 followed by its scan code, so a second read is needed. Other
    // ordinary keys are ignored.
    if (key != 0) continue;
    const std::uint8_t extended = ReadKey();
    // Sideways moves need both columns full; then adding 5 to an index from 0 to 4 always lands on
    // an existing entry.
    const bool columns = count == 10 || count == 11;
    if (extended == scan::kUp && selected > 0) --selected;
    else if (extended == scan::kDown && selected < count - 1) ++selected;
    else if (extended == scan::kLeft && columns && selected >= 5 && selected <= 9) selected -= 5;
    else if (extended == scan::kRight && columns && selected <= 4) selected += 5;
  }
}

// The box is sized by the prompt and centred: 30 characters give length 32, left 24 and right 57.
// It stays on the screen after the return, so removing it is up to the caller.
bool RunInputBox(std::string_view prompt, std::size_t limit, std::string* text) {
  const int length = int(prompt.size()) + 2;
  const int left = 40 - (length + 1) / 2, right = left + length + 1;
  for (int y = 10; y <= 15; ++y)
    for (int x = left; x <= right; ++x) {
      // The first test wins where edges meet, so the top right and bottom left corners take the
      // attribute of the top and left edges.
      if (y == 10 || x == left) PutCell(x, y, 0xDB, 0x3B);
      else if (y == 15 || x == right) PutCell(x, y, 0xDB, 0x38);
      else PutCell(x, y, ' ', 0x30);
    }
  for (int i = 0; i < int(prompt.size()); ++i) PutCell(left + 2 + i, 11, std::uint8_t(prompt[std::size_t(i)]), 0x30);
  // The inner frame is as wide as the prompt, which leaves two cells fewer for typing; `limit` has
  // to fit in that.
  const int frameLeft = left + 2, frameRight = right - 2;
  for (int x = frameLeft; x <= frameRight; ++x) {
    const bool edge = x == frameLeft || x == frameRight;
    PutCell(x, 12, x == frameLeft ? 0xDA : x == frameRight ? 0xBF : 0xC4, 0x30);
    PutCell(x, 13, edge ? 0xB3 : ' ', 0x30);
    PutCell(x, 14, x == frameLeft ? 0xC0 : x == frameRight ? 0xD9 : 0xC4, 0x30);
  }
  // Text from an earlier call is dropped, so a box reopened after a rejected entry starts empty.
  text->clear();
  for (;;) {
    // Draws all `limit` positions, with blanks past the end of the text, so a character removed by
    // Backspace also disappears from the screen.
    for (std::size_t i = 0; i < limit; ++i)
      PutCell(left + 3 + int(i), 13, i < text->size() ? std::uint8_t((*text)[i]) : ' ', 0x30);
    MoveCursor(left + 3 + int(text->size()), 13);
    const std::uint8_t key = ReadKey();
    if (key == 13) return true;
    if (key == 27) return false;
    if (key == 0) {
      // Takes the scan code of an extended key, which would otherwise be read next as a typed
      // character.
      ReadKey();
      continue;
    }
    if (key == 8) {
      if (!text->empty()) text->pop_back();
    } else if (key >= 32 && text->size() < limit) {
      // Any code from 32 up is accepted while there is room; whether it is a valid digit is
      // decided by ParseTyped after Enter.
      text->push_back(char(key));
    }
  }
}

namespace {

// The card screen: every card of every device, in table order, the detected one chosen
// first. Sets the device and card type; false on Esc.
bool ChooseCard(SoundSettings& s) {
  // Kept apart because `s.device` is overwritten once a card is chosen.
  const int detected = s.device;
  std::vector<std::string> entries;
  std::vector<std::pair<int, int>> cards;  // device, card type
  int selected = 0;
  // Detection fills separate settings, so cancelling the list leaves the device and card type in
  // `s` as they were.
  SoundSettings own;
  if (detected >= 0) SoundDeviceDetect(detected, own);
  for (int d = 0; d < kDeviceCount; ++d) {
    const SoundDeviceInfo& dev = SoundDevice(d);
    for (int c = 0; c < dev.cardCount; ++c) {
      // Card types count from 1 and the name table from 0, so card type 3 matches c = 2. Without a
      // match the first entry stays selected.
      if (d == detected && c + 1 == own.cardType) selected = int(entries.size());
      entries.emplace_back(dev.cardNames[c]);
      // Pushed in step with `entries`, so the index the list returns also finds the device and
      // card type.
      cards.emplace_back(d, c + 1);
    }
  }
  const int card = RunSetupList(entries, selected);
  if (card < 0) return false;
  s.device = std::int16_t(cards[std::size_t(card)].first);
  s.cardType = std::int16_t(cards[std::size_t(card)].second);
  return true;
}

// The device's base ports and "Other", which asks for one in hexadecimal (Esc there keeps
// the port as it was). False on Esc in the list.
bool ChoosePort(const SoundDeviceInfo& dev, const SoundSettings& current, SoundSettings& s) {
  std::vector<std::string> entries;
  int selected = 0;
  for (int i = 0; i < dev.portCount; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "Base I/O Address = %03Xh", dev.ports[i]);
    // The setting is a signed 16-bit value; the cast lets a port of 8000h or above compare as a
    // positive number. If no port matches, the first is selected.
    if (dev.ports[i] == std::uint16_t(current.port)) selected = i;
    entries.emplace_back(text);
  }
  entries.emplace_back("Other                  ");
  const int port = RunSetupList(entries, selected);
  if (port < 0) return false;
  // Indexes below `portCount` are table ports; the one equal to it is "Other".
  if (port < dev.portCount) {
    s.port = std::int16_t(dev.ports[port]);
  } else {
    std::string typed;
    // An entry with a wrong digit opens the box again, and Esc ends the loop with `s.port`
    // untouched.
    while (RunInputBox("Enter Sound Card I/O Port Address (in HEXADECIMAL)", 3, &typed)) {
      const long v = ParseTyped(typed, true);
      if (v < 0) continue;
      s.port = std::int16_t(v);
      // Repaints the page to remove the box, as the next list clears only its own rows.
      DrawBackground();
      break;
    }
  }
  return true;
}

// `kIrqs` and `entries` must keep the same order: index 5 is the top of the right column and
// stands for IRQ 9. A current IRQ outside the table leaves IRQ 2 selected.
bool ChooseIrq(const SoundSettings& current, SoundSettings& s) {
  static const int kIrqs[] = {2, 3, 4, 5, 7, 9, 10, 11, 12, 15};
  const std::vector<std::string> entries = {"                 IRQ 2",
                                            "                 IRQ 3",
                                            "                 IRQ 4",
                                            "                 IRQ 5",
                                            "                 IRQ 7",
                                            "IRQ 9",
                                            "IRQ 10",
                                            "IRQ 11",
                                            "IRQ 12",
                                            "IRQ 15"};
  int selected = 0;
  for (int i = 0; i < 10; ++i)
    if (kIrqs[i] == current.irq) selected = i;
  const int irq = RunSetupList(entries, selected);
  if (irq < 0) return false;
  s.irq = std::int16_t(kIrqs[irq]);
  return true;
}

// Works like ChooseIrq, but its six entries put only channel 7 in the right column; it is reached
// with Down, since Left and Right need ten or eleven entries.
bool ChooseDma(const SoundSettings& current, SoundSettings& s) {
  static const int kDmas[] = {0, 1, 3, 5, 6, 7};
  const std::vector<std::string> entries = {"      DMA channel = 0", "      DMA channel = 1", "      DMA channel = 3",
                                            "      DMA channel = 5", "      DMA channel = 6", "DMA channel = 7"};
  int selected = 0;
  for (int i = 0; i < 6; ++i)
    if (kDmas[i] == current.dma) selected = i;
  const int dma = RunSetupList(entries, selected);
  if (dma < 0) return false;
  s.dma = std::int16_t(kDmas[dma]);
  return true;
}

// The mixing rates, the highest chosen first, and "Other", which asks for one in decimal
// (Esc there keeps the rate as it was). False on Esc in the list.
bool ChooseMixRate(SoundSettings& s) {
  static const int kRates[] = {8000, 11025, 16000, 22050, 32000, 38000, 44100};
  std::vector<std::string> entries;
  for (int r : kRates) entries.push_back("   Mixing rate = " + std::to_string(r) + "Hz");
  entries.emplace_back("   Mixing rate = Other  ");
  // Index 6 is 44100 Hz; index 7, just past the table, is "Other".
  const int rate = RunSetupList(entries, 6);
  if (rate < 0) return false;
  if (rate < 7) {
    s.mixRate = std::uint16_t(kRates[rate]);
  } else {
    std::string typed;
    while (RunInputBox("Enter Mixing Rate (in DECIMAL)", 5, &typed)) {
      const long v = ParseTyped(typed, false);
      // An empty entry counts as 0 Hz, which no card can mix at: it opens the box again
      // rather than ending the run when the kit starts.
      if (v <= 0 || v > 65535) continue;
      // Five digits can reach 99999, but the test above stops at 65535, so the value fits the
      // 16-bit setting.
      s.mixRate = std::uint16_t(v);
      DrawBackground();
      break;
    }
  }
  return true;
}

// The output modes the device has, the last mono one chosen first.
bool ChooseOutputMode(const SoundDeviceInfo& dev, SoundSettings& s) {
  static const char* const kModeNames[] = {"   8-bit mono      ", "   8-bit stereo    ", "   16-bit mono     ",
                                           "   16-bit stereo   "};
  // Both tables follow the bit order of `dev.modes`: bit 0 is 8-bit mono, bit 3 is 16-bit stereo.
  static const std::int16_t kModeBits[] = {5, 6, 9, 10};
  std::vector<std::string> entries;
  std::vector<std::int16_t> bits;
  int selected = 0;
  for (int i = 0; i < 4; ++i) {
    // Modes the device lacks are skipped, so list positions differ from table positions and `bits`
    // maps them back. With all four modes, 16-bit mono at index 2 starts selected.
    if (!(dev.modes & (1 << i))) continue;
    if (kModeBits[i] & kModeMono) selected = int(entries.size());
    entries.emplace_back(kModeNames[i]);
    bits.push_back(kModeBits[i]);
  }
  const int mode = RunSetupList(entries, selected);
  if (mode < 0) return false;
  s.outputMode = bits[std::size_t(mode)];
  return true;
}

}  // namespace

// The screens write straight into the kit's settings as each is confirmed, so an Esc later on does
// not undo the earlier choices.
int SoundRunSetup() {
  DrawBackground();
  SoundSettings& s = TheSoundSettings();
  // Must come before ChooseCard, which takes `s.device` as the detected device.
  SoundCheck(SoundDetectDevice());
  if (!ChooseCard(s)) return 0;
  const SoundDeviceInfo& dev = SoundDevice(s.device);
  // A device that asks for no port is finished after the card screen and gets no output mode
  // screen either.
  if (!dev.asksPort) return 1;
  SoundSettings current;
  // Queries the chosen device, which may not be the one detected at first. The result only
  // preselects list entries and is not copied into `s`.
  SoundDeviceDetect(s.device, current);
  if (!ChoosePort(dev, current, s)) return 0;
  if (dev.asksIrqDmaRate) {
    if (!ChooseIrq(current, s)) return 0;
    if (!ChooseDma(current, s)) return 0;
    if (!ChooseMixRate(s)) return 0;
  }
  return ChooseOutputMode(dev, s) ? 1 : 0;
}

}  // namespace klv5
