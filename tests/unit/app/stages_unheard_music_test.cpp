// SPDX-License-Identifier: GPL-2.0-or-later
// The music where the host has no sound device to play it on: the silent output's count
// against its clock, and the sound stages on the host's clock with SDL's device missing,
// lost during the run, or never asked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/reader_state.h"
#include "app/stages.h"
#include "music/module_image.h"
#include "platform/audio_outputs/silent/silent_audio_output.h"
#include "platform/backends/realtime/realtime_backend.h"
#include "platform/dos/pc.h"
#include "platform/pc/machine.h"
#include "platform/sound_kit/sound_kit.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tests/support/waiting.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// The tiny module as the kit hands it to an output.
std::vector<std::uint8_t> TinyTrackerFile() {
  std::vector<std::uint8_t> image = test::TinyModuleImage();
  PreparedModule* module = PrepareModuleImage(image.data(), image.size(), ModulePlayerTable[image[4]]);
  std::vector<std::uint8_t> file = module->TrackerFile(true);
  ReleaseModuleImage(module);
  return file;
}

TEST(SilentOutput, CountsTheCardsFramesOnItsClockFromEachLoad) {
  Nanos now = 5 * kNsPerSecond;
  auto output = MakeSilentAudioOutput([&] { return now; });
  AudioFormat format;
  format.rate = 22050;
  ASSERT_TRUE(output->Start(format, MixerSettings{}));
  now += kNsPerSecond;
  EXPECT_EQ(output->FramesPlayed(), 0u);  // nothing loaded: nothing plays
  const std::vector<std::uint8_t> file = TinyTrackerFile();
  ASSERT_TRUE(output->Load(file));
  EXPECT_EQ(output->FramesPlayed(), 0u);
  now += kNsPerSecond / 2;
  EXPECT_EQ(output->FramesPlayed(), 11025u);
  now += 3 * kNsPerSecond + kNsPerMs;
  EXPECT_EQ(output->FramesPlayed(), 11025u + 3 * 22050u + 22u);
  // Weeks of playing count on without overflowing.
  now += Nanos(30) * 86400 * kNsPerSecond;
  EXPECT_EQ(output->FramesPlayed(), 11025u + 3 * 22050u + 22u + 30ull * 86400 * 22050);
  output->Unload();
  EXPECT_EQ(output->FramesPlayed(), 0u);
  now += kNsPerSecond;
  EXPECT_EQ(output->FramesPlayed(), 0u);
  // A fresh load counts from its own moment; a file the renderer refuses is refused here too.
  ASSERT_TRUE(output->Load(file));
  now += 2 * kNsPerSecond;
  EXPECT_EQ(output->FramesPlayed(), 44100u);
  EXPECT_FALSE(output->Load(std::vector<std::uint8_t>(64, 0xEE)));
  output->Stop();
}

// The program's sound stages on a machine that runs on the host's clock, in a directory of
// its own with the fixture's module and a klv5.cfg naming the Sound Blaster at 44100 Hz.
class UnheardMusic : public ::testing::Test {
 protected:
  UnheardMusic() : dir_(fs::temp_directory_path() / ("klv5-unheard-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
    std::string error;
    EXPECT_TRUE(test::WriteFileBytes("klv5.cfg", test::SoundConfigBytes(3, -1, -1, -1, -1, 44100, 0), &error));
    EXPECT_TRUE(test::WriteFileBytes("klv5.s3m", test::TinyModuleImage(), &error));
    InstallMachine(&machine_);
    state_->NoLoad = 0;
  }
  ~UnheardMusic() override {
    MusicStopStage();
    InstallMachine(nullptr);
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

  // SDL's audio driver (and the disk driver's file) for the run.
  static void UseDriver(const char* driver, const std::string& diskFile = "") {
    ::setenv("SDL_AUDIODRIVER", driver, 1);
    if (!diskFile.empty()) ::setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);
  }
  static void StartSoundStages() {
    const char* argv[] = {"klv5"};
    SoundSetupStage(1, argv);
  }
  static Nanos Clock() { return HostAudioClock(); }

  // Plays for `duration` from the music's start; SoundFramesPlayed must lie within the
  // frames of the time between the start and the look, measured from both sides, give or
  // take the buffers of the device the music is mixed for (the dummy driver's, which takes
  // 1024 frames at a time at the device's pace).
  static void ExpectFramesKeepTime(std::chrono::milliseconds duration) {
    const Nanos before = Clock();
    MusicStartStage();
    const Nanos started = Clock();
    std::this_thread::sleep_for(duration);
    const Nanos looking = Clock();
    const std::uint64_t frames = SoundFramesPlayed();
    const Nanos looked = Clock();
    const auto framesIn = [](Nanos span) { return double(span) * 44100 / double(kNsPerSecond); };
    constexpr double kBuffers = 2 * 1024;
    EXPECT_GE(double(frames), framesIn(looking - started) - 1 - kBuffers);
    EXPECT_LE(double(frames), framesIn(looked - before) + 1 + kBuffers);
  }

  fs::path dir_, old_;
  InstalledState<ReaderState> state_;
  RealtimeBackend backend_;
  Machine machine_{backend_};
};

TEST_F(UnheardMusic, AMissingDeviceKeepsTheSoundBlasterAndTheSongsTime) {
  UseDriver("nosuchdriver");
  SoundSetDefaults();
  ASSERT_EQ(SoundDetectDevice(), 0);
  EXPECT_EQ(TheSoundSettings().device, kDeviceSb);  // fitted whatever the host has
  StartSoundStages();
  EXPECT_EQ(TheSoundSettings().device, kDeviceSb);
  ExpectFramesKeepTime(std::chrono::milliseconds(250));
  MusicStopStage();
  EXPECT_NE(backend_.AudioOutputMissing().find("nosuchdriver"), std::string::npos) << backend_.AudioOutputMissing();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  // A second start and stop keep the first reason.
  StartSoundStages();
  MusicStartStage();
  MusicStopStage();
  EXPECT_NE(backend_.AudioOutputMissing().find("nosuchdriver"), std::string::npos);
}

TEST_F(UnheardMusic, ADeviceLostDuringTheRunGoesOnAtItsPace) {
  // The disk driver's writes into /dev/full fail: SDL drops the device and goes on calling
  // for frames at the device's pace.
  UseDriver("disk", "/dev/full");
  StartSoundStages();
  const Nanos started = Clock();
  MusicStartStage();
  // Frames are played, and more of them later: the device goes on at its pace.
  std::uint64_t first = 0, second = 0;
  EXPECT_TRUE(test::WaitUntil([&] { return (first = SoundFramesPlayed()) > 0; }));
  EXPECT_TRUE(test::WaitUntil([&] { return (second = SoundFramesPlayed()) > first; }));
  const Nanos looked = Clock();
  EXPECT_GT(first, 0u);
  EXPECT_GT(second, first);
  // Never ahead of the clock by more than the device's buffers.
  EXPECT_LE(double(second), double(looked - started) * 44100 / double(kNsPerSecond) + 4 * 1024);
  MusicStopStage();
  EXPECT_EQ(backend_.AudioOutputMissing(), "the sound device went away during the run");
}

// Without host audio no device is opened: the music is mixed on SDL's dummy driver alone,
// for the files that take it.
TEST_F(UnheardMusic, NoHostAudioOpensNoDeviceAndANamedDeviceIsOpened) {
  struct Case {
    bool hostAudio;
    bool opened;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.hostAudio ? "host audio" : "none");
    const fs::path heard = dir_ / "heard.raw";
    fs::remove(heard);
    UseDriver("disk", heard.string());
    backend_.SetHostAudio(c.hostAudio);
    StartSoundStages();
    EXPECT_EQ(TheSoundSettings().device, kDeviceSb);
    if (!c.hostAudio) {
      ExpectFramesKeepTime(std::chrono::milliseconds(150));
    } else {
      MusicStartStage();
      EXPECT_TRUE(test::WaitUntil([] { return SoundFramesPlayed() > 0; })) << "the music did not play";
    }
    ASSERT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_EQ(std::string(SDL_GetCurrentAudioDriver()), c.opened ? "disk" : "dummy");
    MusicStopStage();
    EXPECT_EQ(fs::exists(heard), c.opened);
    EXPECT_EQ(backend_.AudioOutputMissing(), "");
  }
}

}  // namespace
}  // namespace klv5
