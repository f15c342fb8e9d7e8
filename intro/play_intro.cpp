// SPDX-License-Identifier: GPL-2.0-or-later
#include "intro/play_intro.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "content/content_file.h"
#include "content/content_layout.h"
#include "content/scratch_buffer.h"
#include "intro/intro_state.h"
#include "intro/palette_fades.h"
#include "intro/star_field.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/pc.h"
#include "platform/sound_kit/sound_kit.h"
#include "services/cursor.h"
#include "services/retrace.h"

namespace klv5 {
namespace {

// The logo is 160 pixels wide; the zoom samples 66 rows of it, the last ones beyond its 61
// rows being the zeros of the virtual screen.
constexpr std::uint16_t kLogoWidth = 160;
constexpr std::uint16_t kLogoSampledRows = 66;
constexpr int kWaitAfterDrop = 99;
constexpr int kWaitAfterStrip = 99;
constexpr std::uint16_t kFadeDelayMs = 10;

const DacTable64 kBlackTable{};

// Seeks the content stream to `fromEnd` bytes before the end of klv5.tmp and returns it. A
// file too short for that, or no stream, is not seeked and gives none: nothing is read then.
std::FILE* SeekFromEnd(std::uint32_t fromEnd) {
  std::FILE* stream = ContentStream();
  const std::uint32_t size = FileSizeByName("klv5.tmp");
  if (!stream || size < fromEnd) return nullptr;
  if (std::fseek(stream, long(size - fromEnd), SEEK_SET) != 0) return nullptr;
  return stream;
}

// Reads the whole block into `out`, or leaves `out` as it was when the file ends first.
bool ReadBlock(std::FILE* stream, std::span<std::uint8_t> out) {
  std::vector<std::uint8_t> block(out.size());
  if (std::fread(block.data(), 1, block.size(), stream) != block.size()) return false;
  std::copy(block.begin(), block.end(), out.begin());
  return true;
}

void LoadColourBufferIntoDac() {
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t* rgb = &Intro().ColourBuffer[std::size_t(i) * 3];
    SetDacRgb(std::uint8_t(i), rgb[0], rgb[1], rgb[2]);
  }
}

[[noreturn]] void NoVirtualScreen() {
  SetTextMode();
  ClearScreen();
  WriteStdout("KLV_ERROR : Insufficient memory for virtual screens");
  SoundClose();
  ShowCursor();
  ExitProgram(1);
}

// One frame of the zoom, drawn straight into video memory right after the retrace.
void ZoomFrame(int k, ConstScreenBuffer logo) {
  PreviousStarPoints() = StarPoints();
  ProjectStars();
  WaitRetrace();
  const ScreenBuffer video = VideoScreen();
  EraseStars(video);
  const ZoomRect r = ZoomRectangle(k);
  ScaledBlit(r.x0, r.y0, r.w, r.h, kLogoWidth, kLogoSampledRows, logo, video);
  DrawStars(video);
  MoveStars();
}

void LoadIntroPicture(ScreenBuffer picture) {
  std::FILE* stream = SeekFromEnd(kIntroPictureFromEnd);
  if (stream) ReadBlock(stream, Intro().ColourBuffer);
  LoadColourBufferIntoDac();
  if (stream) ReadBlock(stream, picture);
}

// Drops the picture in from the top and lets it bounce three times, each lower: a fall is
// shown frame by frame, a rise only leaves the rows it uncovered black.
void DropAndBounce(ConstScreenBuffer picture) {
  const auto fall = [&](int from) {
    for (int d = from; d >= 0; --d) {
      ShowRaisedPicture(picture, d, RaiseForm::Falling);
      WaitRetrace();
    }
  };
  const auto rise = [&](int to) {
    for (int d = 1; d <= to; ++d) ShowRaisedPicture(picture, d, RaiseForm::Rising);
  };
  fall(kScreenHeight - 1);
  for (const int height : {30, 20, 10}) {
    rise(height - 1);
    fall(height);
  }
}

// Blanks rows 199 up to 170 from column 140 on, in the picture and on the screen.
void BlankStrip(ScreenBuffer picture) {
  const ScreenBuffer video = VideoScreen();
  constexpr std::size_t kWidth = kScreenWidth - kBlankStripLeft;
  for (int n = 1; n <= kScreenHeight - kBlankStripTop; ++n) {
    const std::size_t at = std::size_t(kScreenHeight - n) * kScreenWidth + kBlankStripLeft;
    std::memset(picture.data() + at, 0, kWidth);
    std::memset(video.data() + at, 0, kWidth);
  }
}

}  // namespace

ZoomRect ZoomRectangle(int k) {
  const auto w = std::int16_t(4096 / k);
  const auto h = std::int16_t(2560 / k);
  return {std::int16_t(160 - w / 2), std::int16_t(100 - h / 2), w, h};
}

bool ClearlyBlue(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return !(red + 10 > blue || green + 10 > blue);
}

void ShowRaisedPicture(ConstScreenBuffer picture, int d, RaiseForm form) {
  d = std::clamp(d, 0, kScreenHeight - 1);
  const ScreenBuffer video = VideoScreen();
  const std::size_t skipped = std::size_t(d) * kScreenWidth;
  const std::size_t shown = kScreenBytes - skipped;
  if (picture.size() >= kScreenBytes) std::memcpy(video.data(), picture.data() + skipped, shown);
  if (form == RaiseForm::Rising) std::memset(video.data() + shown, 0, skipped);
}

void LoadIntroLogo(ScreenBuffer virtualScreen) {
  std::FILE* stream = SeekFromEnd(kIntroLogoFromEnd);
  if (stream) ReadBlock(stream, Intro().ColourBuffer);
  LoadColourBufferIntoDac();
  // The bitmap is every byte up to the end of the file; the screen is zeros after it (and
  // after what a failed read did not give).
  const std::size_t got = stream ? std::fread(virtualScreen.data(), 1, virtualScreen.size(), stream) : 0;
  if (stream && got < virtualScreen.size() && std::ferror(stream)) {
    std::clearerr(stream);
    std::memset(virtualScreen.data() + got, 0, virtualScreen.size() - got);
  }
}

void PlayIntro() {
  // The colour buffer starts black, as at program start: a block the content file is too
  // short to hold leaves it so.
  Intro().ColourBuffer.fill(0);

  // The text screen fades to black.
  DacTable64& savedTextColours = Intro().SavedTextColours;
  for (std::size_t i = 0; i < savedTextColours.size(); ++i) GetDacEntry(std::uint8_t(i), savedTextColours[i]);
  FadeDac64To(kFadeDelayMs, kBlackTable);

  SetGraphicsMode();
  const ScreenBuffer virtualScreen = AllocVirtualScreen();
  if (virtualScreen.empty()) NoVirtualScreen();
  SeedRandom(CurrentTime() & 0xFFFF);

  // The logo zooms in and out over the star field.
  LoadIntroLogo(virtualScreen);
  InitStars();
  for (int k = 110; k >= 21; --k) ZoomFrame(k, virtualScreen);
  for (int k = 20; k <= 109; ++k) ZoomFrame(k, virtualScreen);

  // The last star frame is composed off screen and copied in one piece.
  ProjectStars();
  FillScreen(0, virtualScreen);
  DrawStars(virtualScreen);
  CopyScreen(virtualScreen, VideoScreen());
  FreeVirtualScreen(virtualScreen);

  LoadDac64(savedTextColours);
  const ScreenBuffer picture(ScratchBuffer(), kScreenBytes);
  LoadIntroPicture(picture);
  DropAndBounce(picture);
  WaitRetraces(kWaitAfterDrop);

  // Every colour of the picture that is not clearly blue fades to black, one after another.
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t* rgb = &Intro().ColourBuffer[std::size_t(i) * 3];
    if (!ClearlyBlue(rgb[0], rgb[1], rgb[2])) FadeEntryTo(0, std::uint8_t(i), kBlackTable[0]);
  }
  BlankStrip(picture);
  WaitRetraces(kWaitAfterStrip);
  FadeDac64To(kFadeDelayMs, kBlackTable);

  SetTextMode();
  HideCursor();
}

}  // namespace klv5
