// SPDX-License-Identifier: GPL-2.0-or-later
// The sound stages of the main sequence: the sound set-up, the music's start, and its stop.
#include <cstdio>

#include "app/reader_state.h"
#include "app/sound_setup.h"
#include "app/stages.h"
#include "music/module_image.h"
#include "platform/dos/dos_files.h"
#include "platform/sound_kit/sound_kit.h"

namespace klv5 {

void SoundSetupStage(int argc, const char* const* argv) {
  SoundSetDefaults();
  // The PC looks for a saved configuration by opening it. Something under the name that is
  // not a file (a directory, a FIFO, a device) counts as there: the load refuses it with
  // the reason, rather than the set-up replacing it. Nothing that could block is opened.
  FileResult why;
  std::FILE* probe = DosOpenForReading("klv5.cfg", &why);
  if (probe) std::fclose(probe);
  const bool saved = probe || why.step == FileStep::Size;
  if (saved && !Reader().NoLoad) {
    SoundCheck(SoundLoadConfig("klv5.cfg"));
  } else {
    SoundRunSetup();
    SoundCheck(SoundSaveConfig("klv5.cfg"));
  }
  TheSoundSettings().emsDisable = 1;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '\0') SoundParseOption(argv[i] + 1);
  SoundCheck(SoundInit());
}

void MusicStartStage() {
  Reader().Module = LoadModuleImage("klv5.s3m");
  SoundCheck(SoundPlayModule(*Reader().Module, 0));
}

void MusicStopStage() {
  PreparedModule* module = Reader().Module;
  Reader().Module = nullptr;
  if (module) {
    if (SoundModulePlaying()) SoundCheck(SoundStopModule(*module));
    UnloadModuleImage(module);
  }
  if (std::uint16_t code = SoundClose()) SoundFail(code);
}

}  // namespace klv5
