// SPDX-License-Identifier: GPL-2.0-or-later
// The tree keeps its layers, and the check sees a wrong-way include planted in a copy of it.
#include "tests/checks/layers/layer_check.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/process.h"

namespace klv5::layers {
namespace {

namespace fs = std::filesystem;

TEST(Layers, TheTreeKeepsItsLayers) {
  const auto violations = CheckLayers(KLV5_SOURCE_DIR);
  EXPECT_TRUE(violations.empty()) << Describe(violations);
}

// A copy of the tree's sources, for planting files in.
class PlantedTree : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& file : SourceFiles(KLV5_SOURCE_DIR)) {
      const fs::path to = dir_.path() / file;
      fs::create_directories(to.parent_path());
      fs::copy_file(fs::path(KLV5_SOURCE_DIR) / file, to);
    }
  }
  test::TempDir dir_{"layers"};
};

struct Plant {
  const char* file;
  const char* include;  // the whole directive's argument, with its quotes or brackets
  const char* why;      // a part of the expected reason; null: allowed
};

TEST_F(PlantedTree, EachWrongWayIncludeIsCaughtAtItsLine) {
  ASSERT_TRUE(CheckLayers(dir_.path()).empty()) << Describe(CheckLayers(dir_.path()));
  const Plant plants[] = {
      {"platform/pc/planted.h", "\"platform/render/frame_renderer.h\"", "platform/pc may not include platform/render"},
      {"platform/pc/planted.cpp", "\"platform/sound_kit/sound_kit.h\"",
       "platform/pc may not include platform/sound_kit"},
      {"platform/pc/planted.cpp", "\"platform/backends/headless/headless_backend.h\"",
       "may not include platform/backends/headless"},
      {"browser/planted.cpp", "\"app/main_sequence.h\"", "browser may not include app"},
      {"intro/planted.cpp", "\"browser/menu.h\"", "intro may not include browser"},
      {"music/planted.cpp", "\"platform/backends/window/window_backend.h\"",
       "music may not include platform/backends/window"},
      {"browser/planted.cpp", "<SDL.h>", "browser may not use this host API (a program folder"},
      {"app/planted.cpp", "<unistd.h>", "app may not use this host API"},
      {"content/planted.h", "<libopenmpt/libopenmpt.hpp>", "content may not use this host API"},
      {"tools/planted.cpp", "\"platform/audio_outputs/mixer/sound_mixer.h\"",
       "tools may not include platform/audio_outputs"},
      {"tools/planted.cpp", "<SDL.h>", "tools may not use this host API"},
      {"platform/render/planted.cpp", "\"platform/backends/terminal/terminal_screen.h\"",
       "platform/render may not include"},
      {"newfolder/planted.cpp", "\"platform/dos/pc.h\"", "outside every layer"},
      // A folder named like a build tree below the top is checked like any other.
      {"tools/builder/planted.cpp", "<SDL.h>", "tools may not use this host API"},
      {"tools/builder/planted.cpp", "\"platform/backends/window/window_backend.h\"",
       "tools may not include platform/backends/window"},
      {"platform/pc/build/planted.cpp", "\"platform/render/frame_renderer.h\"",
       "platform/pc may not include platform/render"},
      // The program reaches the host only through the DOS layer; the PC calls no host API.
      {"browser/planted.cpp", "\"platform/host/host_child_process.h\"", "browser may not include platform/host"},
      {"browser/planted.cpp", "\"platform/host/host_signals.h\"", "browser may not include platform/host"},
      {"app/planted.cpp", "\"platform/host/host_files.h\"", "app may not include platform/host"},
      {"platform/pc/planted.cpp", "<unistd.h>", "platform/pc may not use this host API"},
      {"platform/pc/planted.cpp", "\"platform/dos/pc.h\"", "platform/pc may not include platform/dos"},
      // The toolkit's stages: the formats take no other stage, the text site never the
      // build, and only the command line has CLI11.
      {"tools/formats/planted.cpp", "\"tools/inspect/issue_files.h\"", "tools/formats may not include tools/inspect"},
      {"tools/export/html/planted.cpp", "\"tools/assemble/issue_build.h\"",
       "tools/export/html may not include tools/assemble"},
      {"tools/inspect/planted.cpp", "\"tools/export/staged_output.h\"", "tools/inspect may not include tools/export"},
      {"tools/export/planted.cpp", "<CLI/CLI.hpp>", "tools/export may not use this host API"},
      {"tools/export/planted.cpp", "\"tools/cli/usage_error.h\"", "tools/export may not include tools/cli"},
      {"tools/cli/planted.cpp", "<CLI/CLI.hpp>", nullptr},
      {"tools/cli/planted.cpp", "\"tools/export/html/html_export.h\"", nullptr},
      // Allowed edges: the check must stay quiet.
      {"browser/planted.cpp", "\"services/put_string.h\"", nullptr},
      {"app/planted.cpp", "\"platform/launch/run_program.h\"", nullptr},
      {"platform/backends/window/planted.cpp", "<SDL.h>", nullptr},
      {"platform/backends/terminal/planted.cpp", "\"platform/backends/realtime/realtime_backend.h\"", nullptr},
      {"tools/planted.cpp", "\"music/module_image.h\"", nullptr},
      {"tools/builder/planted.cpp", "\"platform/host/host_child_process.h\"", nullptr},
      {"platform/launch/planted.cpp", "\"platform/host/host_signals.h\"", nullptr},
      {"browser/planted.cpp", "\"platform/dos/dos_files.h\"", nullptr},
  };
  for (const Plant& p : plants) {
    SCOPED_TRACE(std::string(p.file) + " includes " + p.include);
    const fs::path file = dir_.path() / p.file;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "// planted\n#include <cstdint>\n\n#include " << p.include << "\n";
    const auto violations = CheckLayers(dir_.path());
    if (p.why) {
      ASSERT_EQ(violations.size(), 1u) << Describe(violations);
      EXPECT_EQ(violations[0].file, p.file);
      EXPECT_EQ(violations[0].line, std::string(p.why).find("outside") != std::string::npos ? 0 : 4);
      EXPECT_NE(violations[0].why.find(p.why), std::string::npos) << Describe(violations);
    } else {
      EXPECT_TRUE(violations.empty()) << Describe(violations);
    }
    fs::remove(file);
  }
}

}  // namespace
}  // namespace klv5::layers
