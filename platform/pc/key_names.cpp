// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc/key_names.h"

#include <array>
#include <cstring>

namespace klv5 {
namespace {

struct NamedKey {
  const char* name;
  // The character first, then the scan code. The cursor keys and their neighbours have character
  // 0, so only the scan code tells them apart.
  KeyStroke key;
};

constexpr NamedKey kNamedKeys[] = {
    {"Esc", {27, scan::kEsc}},     {"Enter", {13, scan::kEnter}},
    {"Tab", {9, scan::kTab}},      {"Backspace", {8, scan::kBackspace}},
    {"Space", {32, scan::kSpace}}, {"Up", {0, scan::kUp}},
    {"Down", {0, scan::kDown}},    {"Left", {0, scan::kLeft}},
    {"Right", {0, scan::kRight}},  {"Home", {0, scan::kHome}},
    {"End", {0, scan::kEnd}},      {"PgUp", {0, scan::kPgUp}},
    {"PgDn", {0, scan::kPgDn}},    {"Ins", {0, scan::kIns}},
    {"Del", {0, scan::kDel}},
};

// Scan codes of the US layout for 20h..7Eh, shifted or not.
constexpr std::array<std::uint8_t, 95> MakeAsciiScanCodes() {
  // One entry for each of the 95 characters from 20h to 7Eh, indexed by the character less 20h.
  std::array<std::uint8_t, 95> t{};
  auto set = [&t](const char* chars, std::uint8_t code) {
    // Both characters of a key get its code: "aA" puts 1Eh at 41h for 'a' and at 21h for 'A'.
    for (const char* c = chars; *c; ++c) t[std::size_t(*c - 0x20)] = code;
  };
  set(" ", 0x39);
  set("1!", 0x02);
  set("2@", 0x03);
  set("3#", 0x04);
  set("4$", 0x05);
  set("5%", 0x06);
  set("6^", 0x07);
  set("7&", 0x08);
  set("8*", 0x09);
  set("9(", 0x0A);
  set("0)", 0x0B);
  set("-_", 0x0C);
  set("=+", 0x0D);
  set("qQ", 0x10);
  set("wW", 0x11);
  set("eE", 0x12);
  set("rR", 0x13);
  set("tT", 0x14);
  set("yY", 0x15);
  set("uU", 0x16);
  set("iI", 0x17);
  set("oO", 0x18);
  set("pP", 0x19);
  set("[{", 0x1A);
  set("]}", 0x1B);
  set("aA", 0x1E);
  set("sS", 0x1F);
  set("dD", 0x20);
  set("fF", 0x21);
  set("gG", 0x22);
  set("hH", 0x23);
  set("jJ", 0x24);
  set("kK", 0x25);
  set("lL", 0x26);
  set(";:", 0x27);
  set("'\"", 0x28);
  set("`~", 0x29);
  set("\\|", 0x2B);
  set("zZ", 0x2C);
  set("xX", 0x2D);
  set("cC", 0x2E);
  set("vV", 0x2F);
  set("bB", 0x30);
  set("nN", 0x31);
  set("mM", 0x32);
  set(",<", 0x33);
  set(".>", 0x34);
  set("/?", 0x35);
  return t;
}

constexpr auto kAsciiScanCodes = MakeAsciiScanCodes();

}  // namespace

// Gives the keystroke that would type this character. The four control characters use their own
// keys, printable ASCII uses the US layout, and the rest get scan code 0, having no key there.
KeyStroke KeyForCharacter(std::uint8_t cp437) {
  switch (cp437) {
    case 27: return {27, scan::kEsc};
    case 13: return {13, scan::kEnter};
    case 9: return {9, scan::kTab};
    case 8: return {8, scan::kBackspace};
    default: break;
  }
  if (cp437 >= 0x20 && cp437 <= 0x7E) return {cp437, kAsciiScanCodes[std::size_t(cp437 - 0x20)]};
  return {cp437, 0};
}

// Names are case-sensitive: "Esc" is found, "esc" is not.
std::optional<KeyStroke> KeyByName(std::string_view name) {
  for (const NamedKey& k : kNamedKeys) {
    if (name == k.name) return k.key;
  }
  // At least two characters, so that "F" alone falls through to the letter key below.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    // Relies on the scan codes of F1 to F10 being consecutive: "F10" gives kF1 + 9. "F0" and "F11"
    // are refused.
    if (n >= 1 && n <= 10) return KeyStroke{0, std::uint8_t(scan::kF1 + n - 1)};
    return std::nullopt;
  }
  // Starts at 21h, so a blank is not a name; that key is called "Space".
  if (name.size() == 1 && name[0] >= 0x21 && name[0] <= 0x7E) return KeyForCharacter(std::uint8_t(name[0]));
  return std::nullopt;
}

}  // namespace klv5
