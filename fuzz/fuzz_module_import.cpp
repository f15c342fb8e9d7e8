// SPDX-License-Identifier: GPL-2.0-or-later
// Tracker modules as `klvpack module import` meets them: any bytes go to the S3M, MOD and
// MTM importers. Whatever image an importer returns must pass the reader's own check, carry
// the importer's player type, and come back out as a tracker file of its format that the
// same importer takes again, to an image the check passes (what `module export` writes,
// `module import` takes). A refusal must say why.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "music/module_image.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/dos/pc.h"
#include "platform/pc/machine.h"
#include "platform/pc/program_exit.h"
#include "tools/formats/module_import.h"

namespace {

constexpr const char* kTarget = "fuzz_module_import";

using Importer = bool (*)(const std::vector<std::uint8_t>&, std::vector<std::uint8_t>*, std::string*,
                          klv5::ImportNotes*);

struct Format {
  const char* name;
  Importer import;
  std::uint8_t type;  // the image's player type
};

constexpr Format kFormats[] = {
    {"S3M", klv5::ImportS3m, 0},
    {"MOD", klv5::ImportMod, 1},
    {"MTM", klv5::ImportMtm, 2},
};

void CheckImage(const std::vector<std::uint8_t>& image, const std::string& what) {
  std::string why;
  klv5::fuzz::Check(klv5::CheckModuleImage(image.data(), image.size(), &why), kTarget,
                    what + " is refused by the reader's check: " + why);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace klv5;
  using fuzz::Check;
  // Preparing an image for its export reports kit failures through the PC, as in the reader.
  static HeadlessBackend backend(HeadlessScript{}, "");
  static Machine machine(backend);
  InstallMachine(&machine);
  const std::vector<std::uint8_t> tracker(data, data + size);
  for (const Format& format : kFormats) {
    std::vector<std::uint8_t> image;
    std::string error;
    if (!format.import(tracker, &image, &error, nullptr)) {
      Check(!error.empty(), kTarget, std::string(format.name) + " import refused the file without a reason");
      continue;
    }
    const std::string what = std::string("the image of the ") + format.name + " import";
    CheckImage(image, what);
    Check(image[4] == format.type && image[5] == 0, kTarget, what + " has player type " + std::to_string(image[4]));
    std::vector<std::uint8_t> exported, again;
    try {
      Check(ExportModule(image, &exported, &error), kTarget, what + " cannot be exported: " + error);
    } catch (const ProgramExit&) { Check(false, kTarget, "exporting " + what + " ended the program"); }
    Check(format.import(exported, &again, &error, nullptr), kTarget,
          "the tracker file exported from " + what + " is refused by the import: " + error);
    CheckImage(again, "the re-import of the export of " + what);
  }
  return 0;
}
