// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/main_sequence.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/loading_screen.h"
#include "app/reader_state.h"
#include "app/screen_wipe.h"
#include "app/stages.h"
#include "app/status_display.h"
#include "browser/show_page.h"
#include "content/content_file.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/pc.h"
#include "platform/sound_kit/sound_kit.h"
#include "services/cursor.h"
#include "unpack/lzhuf_decoder.h"
#include "unpack/unpack_data_file.h"

namespace klv5 {
namespace {

// The start-up errors: a cleared screen with the message at the top. A `detail` (the file
// and the host's reason) follows as a line for the host's standard error only.
[[noreturn]] void StartupError(const std::string& message, int exitCode, const std::string& detail = {}) {
  ClearScreen();
  WriteStdout(message);
  if (!detail.empty()) WriteHostDiagnostic(detail + "\n");
  ShowCursor();
  ExitProgram(exitCode);
}

void CloseContentFile() {
  if (ContentStream()) {
    std::fclose(ContentStream());
    ContentStream() = nullptr;
  }
}

// A run that is cancelled (the window closed, a signal) or whose script ran out ends in
// order: the music stops and the content file goes. The program's own error exits leave
// klv5.tmp as they always did; the reader's klv5.tmp is a private name of the DOS layer,
// whose file the end of the run removes in any case.
void EndInOrder(const ProgramExit& exit) {
  if (exit.kind == ExitKind::Program) return;
  MusicStopStage();
  CloseContentFile();
  if (Reader().ContentFileCreated) DosDelete("klv5.tmp");
}

void ProcessorTest() {
  // Bits 12 to 15 of FLAGS cannot be set on a processor older than the 80386.
  WriteFlags(std::uint16_t(ReadFlags() | 0xF000));
  if ((ReadFlags() & 0xF000) == 0) StartupError("KLV_ERROR : 80386 Compatible CPU Not Found!\n", 0);
}

// Content offsets are below 2 GiB, and no packed file unpacks to more than 64 times its own
// size: a data file that claims more is damaged (or cut short), and unpacking it would only
// fill the disk. `packed` is the data file's size.
void CheckUnpackedLength(std::FILE* dataFile, std::uint64_t packed) {
  std::uint8_t length[4];
  if (std::fread(length, 1, 4, dataFile) == 4) {
    const std::uint32_t n = std::uint32_t(length[0]) | std::uint32_t(length[1]) << 8 | std::uint32_t(length[2]) << 16 |
                            std::uint32_t(length[3]) << 24;
    std::string fault;
    if (n & 0x80000000u) {
      fault = "it unpacks to " + std::to_string(n) + " bytes, more than a content file can hold";
    } else if (n > packed * kLzhufMaxExpansion) {
      fault = "it claims to unpack to " + std::to_string(n) + " bytes, more than its " + std::to_string(packed) +
              " packed bytes can hold (the file may be cut short)";
    }
    if (!fault.empty()) {
      std::fclose(dataFile);
      StartupError("KLV_ERROR : Datafile damaged! (klv5.dat)\n" + fault + "\n", 1);
    }
  }
  std::rewind(dataFile);
}

void UnpackContentFile(std::FILE* dataFile, std::uint64_t packed) {
  CheckUnpackedLength(dataFile, packed);
  std::FILE* out = DosOpen("klv5.tmp", "wb");
  if (!out) {
    const int error = errno;
    std::fclose(dataFile);
    StartupError("KLV_ERROR : Can't create temporary file! (klv5.tmp)\n", 1,
                 PrivateFileNote().empty() ? RuntimeDirectory() + ": " + std::strerror(error) : PrivateFileNote());
  }
  if (!PrivateFileNote().empty()) WriteHostDiagnostic(PrivateFileNote() + "\n");
  Reader().ContentFileCreated = true;
  DosRemoveOnCrash("klv5.tmp");  // a crash cannot end in order; the file still goes
  const std::optional<std::string> cut = UnpackDataFile(dataFile, out, "klv5.tmp", packed);
  std::fclose(dataFile);
  if (cut) {
    // What was unpacked is partly made up: no content file is left of it.
    std::fclose(out);
    DosDelete("klv5.tmp");
    Reader().ContentFileCreated = false;
    DosKeepOnCrash();
    StartupError("KLV_ERROR : Datafile damaged! (klv5.dat)\n" + *cut + "\n", 1);
  }
  if (std::fclose(out) != 0) {
    // The last buffered bytes did not reach the disk: the same failure as any other write.
    const int error = errno;
    const std::string name = DosFileName("klv5.tmp");
    DosDelete("klv5.tmp");
    WriteHostDiagnostic(name + ": " + std::strerror(error) + "\n");
    DecoderError("Can't write.");
  }
  ContentStream() = DosOpen("klv5.tmp", "rb");
  if (!ContentStream()) StartupError("KLV_ERROR : Can't read temporary file! (klv5.tmp)\n", 1);
}

void LoadAndCheckContent() {
  LoadContentHeader(ContentStream(), TheContentHeader(), TheArticleIndex());
  if (const auto fault = FindContentFault(TheContentHeader(), TheArticleIndex(), FileSizeByName("klv5.tmp"))) {
    StartupError("KLV_ERROR : Datafile damaged! (klv5.dat)\n" + *fault + "\n", 1);
  }
}

}  // namespace

void RunReader(int argc, const char* const* argv) {
  // A fresh state for the run. The exit hook holds it too: it lasts until the run has ended
  // in order, however the run ends.
  const auto state = std::make_shared<InstalledState<ReaderState>>();
  AtProgramEnd([state](const ProgramExit& exit) { EndInOrder(exit); });
  // The sound kit is part of the program: it starts as the program is loaded.
  SoundKitReset();

  SetTextBackground(0);
  SetTextColour(8);
  for (int i = 1; i < argc; ++i) ParseOwnOption(argv[i][0] ? argv[i] + 1 : argv[i]);
  OpeningScreenWipe();
  ShowLoadingScreen();

  // Only a regular file is opened: a FIFO under the name is not waited on, a device not read.
  FileResult why;
  std::uint64_t packed = 0;
  std::FILE* dataFile = DosOpenForReading("klv5.dat", &why, {}, &packed);
  if (!dataFile) StartupError("KLV_ERROR : Datafile missing! (klv5.dat)\n", 1, why.message);
  DetectMouse();
  for (int stage = 1; stage <= 3; ++stage) ShowStatusStage(stage);
  ProcessorTest();
  for (int stage = 4; stage <= 6; ++stage) ShowStatusStage(stage);
  UnpackContentFile(dataFile, packed);
  LoadAndCheckContent();
  HideCursor();
  ShowStatusStage(7);

  SoundSetupStage(argc, argv);
  MusicStartStage();
  if (!Reader().NoVga) IntroStage();
  HideCursor();
  MenuStage();

  MusicStopStage();
  ShowPage(8);
  SetTextColour(7);
  MoveCursor(1, 20);
  CloseContentFile();
  DosDelete("klv5.tmp");
  Reader().ContentFileCreated = false;
  DosKeepOnCrash();
  ShowCursor();
  ExitProgram(0);
}

}  // namespace klv5
