// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/cli/issue_cli.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "tools/cli/issue_commands.h"
#include "tools/cli/program_location.h"

namespace klv5 {

namespace {

// Describes klvpack's issue subcommands to CLI11 and ties each to the Run function that does its
// work. An Add function makes an argument struct on the heap, binds the options to its fields and
// registers a callback; CLI11 fills the fields while it parses, then runs the callback of the
// subcommand that was given. The callback passes the fields on and stores the result in the
// caller's exitCode, which must therefore outlive the parsing. Which values fit --format, --cells
// or --style is decided by RunExportCommand, not during parsing.
struct BuildArgs {
  std::string sourceDir, outputDir;
  bool quiet = false;
};

// A command that takes a built issue's directory alone.
struct IssueDirArgs {
  std::string issueDir;
};

// Serves both import and export, which take the two paths in opposite order on the command line.
struct ModuleArgs {
  std::string tracker, image;
};

struct BrandArgs {
  std::string reader, screen, out;
};

// The defaults stand for options that were not given. RunExportCommand reads 0 cells and an empty
// style or lang that way, so --cells=0 passes for no --cells at all.
struct ExportArgs {
  std::string source, outputDir;
  std::string format = "png";
  std::string webDir;
  int cells = 0;
  std::string style;
  std::string lang;
  bool textSite = false;
};

void AddBuildCommand(CLI::App& app, int& exitCode) {
  // Shared because CLI11 keeps references to the fields and writes them during parsing, after this
  // function has returned. The copy of the pointer in the callback keeps the struct alive until
  // then; exitCode is captured by reference so that the result reaches the caller.
  auto args = std::make_shared<BuildArgs>();
  CLI::App* build = app.add_subcommand("build", "Build an issue from SOURCE_DIR/issue.toml into OUTPUT_DIR");
  build->add_option("SOURCE_DIR", args->sourceDir, "Directory with issue.toml and the files it names")->required();
  build->add_option("OUTPUT_DIR", args->outputDir, "Where klv5.dat and klv5.s3m go")->required();
  build->add_flag("-q,--quiet", args->quiet, "Print no summary of what was built (warnings and errors still show)");
  build->callback([args, &exitCode] { exitCode = RunBuildCommand(args->sourceDir, args->outputDir, args->quiet); });
}

void AddCheckCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<IssueDirArgs>();
  CLI::App* check = app.add_subcommand("check", "Check a built issue: one line a fault, exit 1 on an error");
  check->add_option("ISSUE_DIR", args->issueDir, "Directory with klv5.dat and klv5.s3m")->required();
  check->callback([args, &exitCode] { exitCode = RunCheckCommand(args->issueDir); });
}

void AddInfoCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<IssueDirArgs>();
  CLI::App* info = app.add_subcommand("info", "Describe a built issue: menus, pages, articles, tail, music");
  info->add_option("ISSUE_DIR", args->issueDir, "Directory with klv5.dat and klv5.s3m")->required();
  info->callback([args, &exitCode] { exitCode = RunInfoCommand(args->issueDir); });
}

void AddModuleCommands(CLI::App& app, int& exitCode) {
  CLI::App* module = app.add_subcommand("module", "Convert tracker modules to and from the module image klv5.s3m");
  // Exactly one of import and export has to follow. "klvpack module" alone is a parse error;
  // module has no callback of its own and would otherwise do nothing.
  module->require_subcommand(1);

  auto importArgs = std::make_shared<ModuleArgs>();
  CLI::App* moduleImport =
      module->add_subcommand("import", "An S3M, MOD or MTM module TRACKER as the module image IMAGE");
  moduleImport->add_option("TRACKER", importArgs->tracker, "The tracker module")->required();
  moduleImport->add_option("IMAGE", importArgs->image, "The module image to write")->required();
  moduleImport->callback(
      [importArgs, &exitCode] { exitCode = RunModuleImportCommand(importArgs->tracker, importArgs->image); });

  auto exportArgs = std::make_shared<ModuleArgs>();
  CLI::App* moduleExport = module->add_subcommand("export", "The module image IMAGE as a tracker module TRACKER");
  // Positional arguments are filled in the order they are added: image first here, tracker first
  // for import, so each command takes its input before its output.
  moduleExport->add_option("IMAGE", exportArgs->image, "The module image")->required();
  moduleExport->add_option("TRACKER", exportArgs->tracker, "The tracker module to write")->required();
  moduleExport->callback(
      [exportArgs, &exitCode] { exitCode = RunModuleExportCommand(exportArgs->image, exportArgs->tracker); });
}

void AddBrandCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<BrandArgs>();
  CLI::App* brand = app.add_subcommand("brand", "Copy the reader READER to OUT with the loading screen SCREEN");
  brand->add_option("READER", args->reader, "The reader's executable")->required();
  brand->add_option("SCREEN", args->screen, "22 rows: .ans, .txt with |NN codes, or 3,520 raw bytes (.bin)")
      ->required();
  brand->add_option("OUT", args->out, "The copy to write")->required();
  brand->callback([args, &exitCode] { exitCode = RunBrandCommand(args->reader, args->screen, args->out); });
}

void AddExportCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<ExportArgs>();
  CLI::App* exporter = app.add_subcommand(
      "export",
      "Export pages and articles as PNG, ANSI art or text, an issue as sources, as a web site or as a text site");
  exporter->add_option("SOURCE", args->source, "An issue directory, or a saved article (klvsave0.bin)")->required();
  exporter->add_option("OUTPUT_DIR", args->outputDir, "Where the files go")->required();
  exporter->add_option("--format", args->format,
                       "png (default), ans, txt, source: sources that klvpack build turns back into this issue, or "
                       "web: the web edition's files and the issue's klv5.dat and "
                       "klv5.s3m, a folder for any static web server (no klv5.cfg: each visitor's sound set-up "
                       "stays in their browser), or html: a static text site with the menus as navigation, "
                       "each page and article as searchable text in the cell fonts");
  // Bound to an int, so text that is no number fails in the parsing; a number such as 7 gets as
  // far as RunExportCommand, which refuses it.
  exporter->add_option("--cells", args->cells, "8 or 9: the width of a text cell in pixels, for --format=png (9)");
  exporter->add_option("--style", args->style,
                       "ansi2: the articles as the framed pager's Ansi/2 style shows them (8 dots, the issue's "
                       "Ansi/2 font, bright backgrounds), for --format=png of an issue");
  exporter->add_option("--lang", args->lang,
                       "The language of the issue's text as a language tag (de, en-GB), for --format=html and "
                       "--text-site (en)");
  exporter->add_option("--web-dir", args->webDir,
                       "The web edition's site folder, for --format=web (else $KLV5_WEB_DIR, the installed one, or, "
                       "for a klvpack in its build tree, the one 'make web' built)");
  exporter->add_flag("--text-site", args->textSite,
                     "With --format=web: the text site (as --format=html writes it) in the folder text of the web "
                     "site too, and a link to it on the web page");
  exporter->callback([args, &exitCode] {
    // getenv gives null for an unset variable, and a std::string must not be built from null;
    // unset and empty both end up as the empty string.
    const char* environment = std::getenv("KLV5_WEB_DIR");
    // The places in the order the help of --web-dir gives them. The folder in the build tree is
    // passed on only when ProgramRunsFrom says yes to the toolkit's build directory; otherwise an
    // empty string takes its place.
    const WebSiteSearch web{args->webDir, environment ? environment : "", KLV5_WEB_SITE_INSTALL_DIR,
                            ProgramRunsFrom(KLV5_TOOLKIT_BUILD_DIR) ? KLV5_WEB_SITE_BUILD_DIR : ""};
    exitCode = RunExportCommand(args->source, args->outputDir, args->format, web, args->cells, args->style, args->lang,
                                args->textSite);
  });
}

}  // namespace

// Has to be called before app parses. The commands share one exitCode, which keeps the caller's
// value if no callback runs.
void AddIssueCommands(CLI::App& app, int& exitCode) {
  AddBuildCommand(app, exitCode);
  AddCheckCommand(app, exitCode);
  AddInfoCommand(app, exitCode);
  AddModuleCommands(app, exitCode);
  AddBrandCommand(app, exitCode);
  AddExportCommand(app, exitCode);
}

}  // namespace klv5
