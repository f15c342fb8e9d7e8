// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/checks/layers/layer_table.h"

namespace klv5::layers {

const std::vector<Layer>& LayerTable() {
  // The host's file and process API, for the folders that reach the host.
  const std::vector<std::string> posix = {"fcntl.h", "unistd.h", "sys/", "dirent.h"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), posix.begin(), posix.end());
    return more;
  };
  // What every stage of the toolkit may use beside the stages it names.
  auto toolkit = [](std::vector<std::string> stages) {
    for (const char* below :
         {"content", "unpack", "music", "platform/pc", "platform/host", "platform/sound_kit", "platform/render"})
      stages.push_back(below);
    return stages;
  };
  static const std::vector<Layer> table = {
      // The Linux host; the emulated PC over it, which calls no host API itself; what a DOS
      // program calls; and what sits beside them on the platform.
      {"platform/host", {}, false, with({"signal.h"})},
      {"platform/pc", {"platform/host"}, false, {}},
      {"platform/dos", {"platform/pc", "platform/host"}, false, posix},
      {"platform/render", {"platform/pc", "platform/host"}, false, posix},
      {"platform/sound_kit", {"platform/pc", "platform/dos", "platform/host"}, false, posix},
      // The sound card's outputs, one folder each (the web page's is the web backend's own),
      // over the mixer and the WAV file they share.
      {"platform/audio_outputs", {"platform/pc"}, false, with({"SDL", "libopenmpt/"})},
      {"platform/audio_outputs/headless", {"platform/pc", "platform/audio_outputs", "platform/record"}, false, {}},
      {"platform/options", {"platform/pc"}, false, {}},
      // Videos through FFmpeg, made with the window's geometry, for the backends that record.
      {"platform/record",
       {"platform/pc", "platform/host", "platform/render", "platform/backends/desktop"},
       false,
       {"libav", "libsw"}},
      {"platform/backends/realtime",
       {"platform/pc", "platform/audio_outputs", "platform/render", "platform/record"},
       false,
       with({"time.h"})},
      {"platform/backends/headless",
       {"platform/pc", "platform/host", "platform/render", "platform/audio_outputs", "platform/record"},
       false,
       posix},
      {"platform/backends/desktop", {"platform/pc", "platform/render"}, false, {}},
      {"platform/backends/web",
       {"platform/pc", "platform/render", "platform/backends/desktop", "platform/backends/headless",
        "platform/audio_outputs/headless"},
       false,
       {"emscripten"}},
      // The native mixer in the web page's audio worklet.
      {"web/mixer", {"platform/pc", "platform/audio_outputs"}, false, {"emscripten"}},
      {"platform/backends/terminal",
       {"platform/pc", "platform/host", "platform/render", "platform/options", "platform/backends/realtime"},
       false,
       with({"termios.h", "poll.h", "pthread.h", "signal.h"})},
      {"platform/backends/window",
       {"platform/pc", "platform/host", "platform/render", "platform/options", "platform/backends/realtime",
        "platform/backends/desktop"},
       false,
       // Xlib for its error handler only; the window itself is SDL's.
       with({"SDL", "X11/"})},
      {"platform/launch",
       {"platform/pc", "platform/dos", "platform/host", "platform/options", "platform/backends", "platform/record"},
       false,
       posix},
      // The program, bottom up: it calls the DOS layer and the PC, never the host.
      // The state objects every subsystem keeps its memory in; the content's too.
      {"services/installed_state.h", {}, true, {}},
      {"content", {"services/installed_state.h"}, true, {}},
      {"services", {"platform/pc", "platform/dos", "platform/sound_kit"}, true, {}},
      {"unpack", {"content", "platform/pc", "platform/dos"}, true, {}},
      {"browser",
       {"content", "services", "services/installed_state.h", "platform/pc", "platform/dos", "platform/sound_kit"},
       true,
       {}},
      {"intro",
       {"content", "services", "services/installed_state.h", "platform/pc", "platform/dos", "platform/sound_kit"},
       true,
       {}},
      {"music", {"content", "services", "platform/pc", "platform/dos", "platform/sound_kit"}, true, {}},
      {"app",
       {"browser", "intro", "music", "unpack", "content", "services", "services/installed_state.h", "platform/pc",
        "platform/dos", "platform/sound_kit", "platform/options", "platform/launch"},
       true,
       {}},
      // The process's entry: it reads the host's command line and environment, finds the
      // issue's state directory and gives the menu trail its file.
      {"app/main.cpp",
       {"app", "browser", "intro", "music", "unpack", "content", "services", "platform/pc", "platform/dos",
        "platform/host", "platform/sound_kit", "platform/options", "platform/launch"},
       true,
       {}},
      // The toolkit shows and plays nothing: no backend, no audio output. Its stages, bottom
      // up: the makers' formats include no other stage; a built issue read back (inspect)
      // takes the formats; the build takes both, and checks what it built; the exports take
      // the build too, for the source export builds its sources to see they give the issue
      // back (the text site, html, never does); the starter writes formats alone; the preview
      // builds; the command line over them all is the only one with CLI11.
      {"tools", toolkit({}), false, posix},
      {"tools/formats", toolkit({}), false, posix},
      {"tools/inspect", toolkit({"tools/formats"}), false, posix},
      {"tools/assemble", toolkit({"tools/formats", "tools/inspect"}), false, posix},
      {"tools/export", toolkit({"tools/formats", "tools/inspect", "tools/assemble"}), false, posix},
      {"tools/export/html", toolkit({"tools/formats", "tools/inspect", "tools/export"}), false, posix},
      {"tools/starter", toolkit({"tools/formats"}), false, posix},
      {"tools/preview", toolkit({"tools/formats", "tools/inspect", "tools/assemble"}), false, posix},
      {"tools/cli",
       toolkit({"tools/formats", "tools/inspect", "tools/assemble", "tools/export", "tools/starter", "tools/preview"}),
       false, with({"CLI/"})},
      // The sample issue's generators.
      {"issue", {"platform/pc", "platform/host", "platform/render"}, false, posix},
      // Build-time generators of the program's sources: they include none of ours.
      {"generators", {}, false, {}},
      // Tests, benchmarks and fuzz targets see everything.
      {"tests", {"*"}, false, {"*"}},
      {"bench", {"*"}, false, {"*"}},
      {"fuzz", {"*"}, false, {"*"}},
  };
  return table;
}

const std::vector<std::string>& GuardedSystemHeaders() {
  static const std::vector<std::string> guarded = {
      "fcntl.h", "unistd.h", "sys/",        "dirent.h",   "termios.h", "poll.h", "pthread.h", "signal.h",
      "time.h",  "SDL",      "libopenmpt/", "emscripten", "X11/",      "libav",  "libsw",     "CLI/",
  };
  return guarded;
}

}  // namespace klv5::layers
