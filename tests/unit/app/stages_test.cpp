// SPDX-License-Identifier: GPL-2.0-or-later
// The sound set-up stage in the program's own process: klv5.cfg, then the command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/reader_state.h"
#include "app/stages.h"
#include "platform/sound_kit/sound_kit.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tests/support/virtual_pc.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

class SetupStage : public ::testing::Test {
 protected:
  SetupStage() : dir_(fs::temp_directory_path() / ("klv5-stage-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  ~SetupStage() override {
    MusicStopStage();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path dir_, old_;
  test::VirtualPc pc_;
  InstalledState<ReaderState> state_;
};

TEST_F(SetupStage, TheCommandLineOverridesTheSavedCardOnly) {
  std::string error;
  ASSERT_TRUE(test::WriteFileBytes("klv5.cfg", test::SoundConfigBytes(0, 1, 0x240, 7, 3, 32000, 9), &error));
  const char* argv[] = {"klv5", "/s4", "/noload-is-not-mine", "-novga"};
  state_->NoLoad = 0;
  SoundSetupStage(4, argv);
  const SoundSettings& s = TheSoundSettings();
  EXPECT_EQ(s.device, kDeviceSb);
  EXPECT_EQ(s.cardType, 1);
  EXPECT_EQ(s.port, 0x240);
  EXPECT_EQ(s.irq, 7);
  EXPECT_EQ(s.dma, 3);
  EXPECT_EQ(s.mixRate, 32000);
  EXPECT_EQ(s.outputMode, 9);
  EXPECT_EQ(s.emsDisable, 1);
  // The music then starts on it and stops in order, twice over.
  ASSERT_TRUE(test::WriteFileBytes("klv5.s3m", test::TinyModuleImage(), &error));
  MusicStartStage();
  EXPECT_TRUE(SoundModulePlaying());
  MusicStopStage();
  EXPECT_FALSE(SoundModulePlaying());
  MusicStopStage();
  // The command line never reaches the file.
  EXPECT_EQ(test::ReadFile("klv5.cfg").size(), 14u);
  EXPECT_EQ(test::ReadFile("klv5.cfg")[0], 0);
}

}  // namespace
}  // namespace klv5
