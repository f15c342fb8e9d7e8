// SPDX-License-Identifier: GPL-2.0-or-later
// The launcher of the web build: the page's canvas, or headless on the virtual clock for a
// page that runs a script.
#include <cstdio>
#include <memory>

#include "platform/backends/web/web_backend.h"
#include "platform/backends/web/web_host.h"
#include "platform/launch/headless_launch.h"
#include "platform/launch/run_program.h"

namespace klv5 {

bool DisplayAvailable(const PlatformOptions& /*options*/) { return true; }

int RunProgram(const PlatformOptions& options, const std::function<void()>& program,
               const std::function<void(Machine&)>& setup) {
  std::unique_ptr<Backend> backend;
  switch (options.display) {
    case Display::Headless: {
      std::string why;
      backend = OpenHeadlessBackend(options, &why);
      if (!backend) {
        std::fprintf(stderr, "klv5: %s\n", why.c_str());
        klv5_host_ended(1);
        return 1;
      }
      break;
    }
    case Display::Terminal:
      std::fprintf(stderr, "klv5: a web page has no terminal; the page's canvas shows the PC\n");
      klv5_host_ended(1);
      return 1;
    case Display::Default:
    case Display::Window: backend = std::make_unique<WebBackend>(); break;
  }
  if (!options.record.empty())
    std::fprintf(stderr, "klv5: the web edition does not record videos; the run goes on without recording\n");
  const int code = RunProgramOn(*backend, options.machine, program, setup);
  klv5_host_ended(code);
  return code;
}

}  // namespace klv5
