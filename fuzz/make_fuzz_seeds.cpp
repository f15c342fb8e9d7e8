// SPDX-License-Identifier: GPL-2.0-or-later
// make_fuzz_seeds OUTPUT_DIR SOURCE_DIR: the seeds that no file of the tree or of a build
// gives, one directory a fuzz target (OUTPUT_DIR/fuzz_NAME/): short packed files, tracker
// modules, pictures, fonts, a small manifest, the sample issue's pages as ANSI art, a
// headless script with every action and the sequences terminals send.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/small_sources.h"
#include "tools/formats/ansi_art.h"
#include "tools/formats/coded_text.h"
#include "tools/formats/lzhuf_encoder.h"

namespace fs = std::filesystem;
using namespace std::string_view_literals;

namespace {

fs::path g_out;

void Write(const std::string& target, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const fs::path dir = g_out / target;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", (dir / name).c_str());
    std::exit(1);
  }
}

void Write(const std::string& target, const std::string& name, const std::string& text) {
  Write(target, name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Short packed files: the start of the loading screen's text, a run and every byte value.
void PackedSeeds(const fs::path& source) {
  const std::string text = ReadText(source / "issue" / "loading.txt").substr(0, 400);
  std::vector<std::uint8_t> run(300, 0xB0), all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = std::uint8_t(i);
  Write("fuzz_lzhuf_decoder", "text.lzh", klv5::LzhufEncode(std::vector<std::uint8_t>(text.begin(), text.end())));
  Write("fuzz_lzhuf_decoder", "run.lzh", klv5::LzhufEncode(run));
  Write("fuzz_lzhuf_decoder", "bytes.lzh", klv5::LzhufEncode(all));
}

// The sample issue's pages, drawn from their coded text and written as klvpack exports ANSI
// art; one with iCE colours and a SAUCE comment block before its record.
void AnsiSeeds(const fs::path& source) {
  for (const auto& entry : fs::directory_iterator(source / "issue" / "pages")) {
    std::string error;
    const auto canvas = klv5::ReadCodedText(ReadText(entry.path()), &error);
    if (!canvas) continue;
    Write("fuzz_ansi_art", entry.path().stem().string() + ".ans",
          klv5::WriteAnsiArt(canvas->Window(0, 25), 25, entry.path().stem().string(), false));
  }
  std::string art =
      "\x1b[2J\x1b[1;33;44mtitle\x1b[0m\r\n\x1b[5;10H\x1b[5mblink\x1b[25m\x1b[s\x1b[3A\x1b[2Cup"
      "\x1b[u\x1b[K\x1b[7mreverse\x1b[27m\x1b[92;104mbright\x1b[39;49m\ttab\x1b[?7h\x1b[=1h\r\n";
  art += '\x1a';
  std::string comment = "COMNT" + std::string(64, ' ');
  comment.replace(5, 12, "a comment...");
  std::string sauce(128, ' ');
  sauce.replace(0, 7, "SAUCE00");
  sauce.replace(7, 9, "cursor moves");
  sauce[94] = 1, sauce[95] = 1;   // character art, ANSi
  sauce[96] = 40, sauce[97] = 0;  // 40 columns
  sauce[98] = 10, sauce[99] = 0;  // 10 rows
  sauce[104] = 1;                 // one comment line
  sauce[105] = 1;                 // iCE colours
  Write("fuzz_ansi_art", "moves.ans", art + comment + sauce);
}

const char* const kScript = R"(# every action of a headless script
wait 0.5
ceiling 2.5
until MAIN MENU
key Esc
key Enter*2
key Tab
key Backspace
key Space
key Up*3
key Down
key Left
key Right
key Home
key End
key PgUp
key PgDn
key Ins
key Del
key F1
key F10
key a
key #
text Hello, world  ░▒▓ é
mouse y +8
mouse y -16
mouse left down
mouse left up
mouse right down
mouse middle up
wait 1e-3
snap first.shot
wait 86400
snap second_shot-2
)";

// The keys of xterm, VT220 and the Linux console, and mouse reports; the first byte
// chooses how the fuzzer cuts the reads.
constexpr std::string_view kKeys[] = {
    "\x01"
    "abc\r\n\x7f\x08\t\x01\x1a\x1c\x00~"sv,
    "\x02\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F\x1b[1;5A\x1b[Z"sv,
    "\x03\x1bOP\x1bOQ\x1bOR\x1bOS\x1bO2P\x1bOM\x1bOA"sv,
    "\x04\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[[A\x1b[[E"sv,
    "\x05\x1b[<0;10;5M\x1b[<0;12;6m\x1b[<32;14;7M\x1b[<64;14;7M\x1b[<65;14;7M\x1b[<2;1;1M\x1b[<2;1;1m"sv,
    "\x06\x1b[M !!\x1b[M\"#$\x1b[M#$$\x1b[M`%%\x1b[Ma%%"sv,
    "\x07\xc3\xa9\xe2\x82\xac\xe2\x96\x91\xf0\x9f\x98\x80\xc3\x1b\x1bx\x1b"sv,
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_fuzz_seeds OUTPUT_DIR SOURCE_DIR\n");
    return 2;
  }
  g_out = argv[1];
  const fs::path source = argv[2];
  using namespace klv5::fuzz;
  Write("fuzz_module_import", "small.mod", SmallMod());
  Write("fuzz_module_import", "small.mtm", SmallMtm());
  Write("fuzz_indexed_picture", "palette.png", PalettePng(40, 25));
  Write("fuzz_indexed_picture", "rgb.png", RgbPng(64, 64));
  struct PngKind {
    const char* name;
    int colourType, bitDepth;
    bool interlaced;
  };
  for (const PngKind& k :
       {PngKind{"palette1", 3, 1, false}, PngKind{"palette4-interlaced", 3, 4, true}, PngKind{"grey2", 0, 2, false},
        PngKind{"grey16", 0, 16, false}, PngKind{"grey-alpha", 4, 8, true}, PngKind{"rgb16", 2, 16, false},
        PngKind{"rgba", 6, 8, false}})
    Write("fuzz_indexed_picture", std::string(k.name) + ".png",
          PngOfKind(19, 7, k.colourType, k.bitDepth, k.interlaced));
  Write("fuzz_psf_font", "small1.psf", SmallPsf1());
  Write("fuzz_psf_font", "small2.psf", SmallPsf2());
  Write("fuzz_issue_manifest", "small.toml", SmallManifest());
  AnsiSeeds(source);
  PackedSeeds(source);
  Write("fuzz_headless_script", "every-action.script", kScript);
  int n = 0;
  for (std::string_view keys : kKeys)
    Write("fuzz_terminal_input", "keys" + std::to_string(++n) + ".bin", std::string(keys));
  return 0;
}
