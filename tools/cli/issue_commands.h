// SPDX-License-Identifier: GPL-2.0-or-later
// klvpack's subcommands for whole issues. Each prints its messages and returns the exit code.
#pragma once

#include <string>

#include "tools/export/web_export.h"

namespace klv5 {

// Prints the warnings, and a summary of what it built unless `quiet`.
int RunBuildCommand(const std::string& sourceDir, const std::string& outputDir, bool quiet = false);
int RunCheckCommand(const std::string& issueDir);
int RunInfoCommand(const std::string& issueDir);
// S3M, MOD or MTM to a module image, and a module image back to its tracker format.
int RunModuleImportCommand(const std::string& tracker, const std::string& image);
int RunModuleExportCommand(const std::string& image, const std::string& tracker);
int RunBrandCommand(const std::string& reader, const std::string& screen, const std::string& out);
// `source` is an issue directory, or a saved article (klvsave0.bin) or other raw lines.
// Format "web" takes an issue directory and the site folder the search finds; `web.option`
// is for that format alone. Format "source" takes an issue directory and writes sources that
// build it again. Format "html" takes an issue directory. `dots` (8 or 9, 0 when not given) and
// `style` ("ansi2" draws the articles in the issue's Ansi/2 style; empty for none) are for
// PNG alone; `lang` (a language tag; empty for English) is for HTML alone, and for the text
// site that `textSite` (format "web" alone) writes into the web site's text folder.
int RunExportCommand(const std::string& source, const std::string& outputDir, const std::string& format,
                     const WebSiteSearch& web = {}, int dots = 0, const std::string& style = "",
                     const std::string& lang = "", bool textSite = false);

}  // namespace klv5
