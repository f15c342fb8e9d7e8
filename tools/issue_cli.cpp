// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/issue_cli.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "tools/issue_commands.h"
#include "tools/program_location.h"

namespace klv5 {

// Adds the subcommands that work on issues to the parser and ties each to the command function
// that does the work. Parsing fills one shared set of arguments, then the callback of the chosen
// subcommand runs and stores the function's result in exitCode. The caller must keep exitCode
// alive until parsing is over, because the callbacks hold a reference to it.
void AddIssueCommands(CLI::App& app, int& exitCode) {
  struct Args {
    // The positional arguments in command-line order. The subcommands bind theirs to these same
    // three, which works because one run carries out a single command.
    std::string a, b, c;
    std::string format = "png";
    std::string webDir;
    // 0 means that the option was not given; the 9 in its help text is not set here.
    int cells = 0;
    std::string style;
    std::string lang;
    bool quiet = false;
    bool textSite = false;
  };
  // The callbacks run after this function has returned, so each holds its own share of the
  // arguments; a plain local would be gone by then.
  auto args = std::make_shared<Args>();

  CLI::App* build = app.add_subcommand("build", "Build an issue from SOURCE_DIR/issue.toml into OUTPUT_DIR");
  // CLI11 fills positionals in the order they are added, so SOURCE_DIR must stay ahead of
  // OUTPUT_DIR.
  build->add_option("SOURCE_DIR", args->a, "Directory with issue.toml and the files it names")->required();
  build->add_option("OUTPUT_DIR", args->b, "Where klv5.dat and klv5.s3m go")->required();
  build->add_flag("-q,--quiet", args->quiet, "Print no summary of what was built (warnings and errors still show)");
  build->callback([args, &exitCode] { exitCode = RunBuildCommand(args->a, args->b, args->quiet); });

  CLI::App* check = app.add_subcommand("check", "Check a built issue: one line a fault, exit 1 on an error");
  check->add_option("ISSUE_DIR", args->a, "Directory with klv5.dat and klv5.s3m")->required();
  check->callback([args, &exitCode] { exitCode = RunCheckCommand(args->a); });

  CLI::App* info = app.add_subcommand("info", "Describe a built issue: menus, pages, articles, tail, music");
  info->add_option("ISSUE_DIR", args->a, "Directory with klv5.dat and klv5.s3m")->required();
  info->callback([args, &exitCode] { exitCode = RunInfoCommand(args->a); });

  CLI::App* module = app.add_subcommand("module", "Convert tracker modules to and from the module image klv5.s3m");
  // The word module does nothing alone: without import or export after it, parsing fails.
  module->require_subcommand(1);
  CLI::App* import = module->add_subcommand("import", "An S3M, MOD or MTM module TRACKER as the module image IMAGE");
  import->add_option("TRACKER", args->a, "The tracker module")->required();
  import->add_option("IMAGE", args->b, "The module image to write")->required();
  import->callback([args, &exitCode] { exitCode = RunModuleImportCommand(args->a, args->b); });
  // Here the image is the input, the reverse of import; in both, a is read and b is written.
  CLI::App* exporter2 = module->add_subcommand("export", "The module image IMAGE as a tracker module TRACKER");
  exporter2->add_option("IMAGE", args->a, "The module image")->required();
  exporter2->add_option("TRACKER", args->b, "The tracker module to write")->required();
  exporter2->callback([args, &exitCode] { exitCode = RunModuleExportCommand(args->a, args->b); });

  CLI::App* brand = app.add_subcommand("brand", "Copy the reader READER to OUT with the loading screen SCREEN");
  brand->add_option("READER", args->a, "The reader's executable")->required();
  // The raw size is 22 rows of 80 cells at 2 bytes each: 22 * 160 = 3,520.
  brand->add_option("SCREEN", args->b, "22 rows: .ans, .txt with |NN codes, or 3,520 raw bytes (.bin)")->required();
  brand->add_option("OUT", args->c, "The copy to write")->required();
  brand->callback([args, &exitCode] { exitCode = RunBrandCommand(args->a, args->b, args->c); });

  CLI::App* exporter =
      app.add_subcommand("export", "Export pages and articles as PNG, ANSI art or text, an issue as sources, as a web site or as a text site");
  exporter->add_option("SOURCE", args->a, "An issue directory, or a saved article (klvsave0.bin)")->required();
  exporter->add_option("OUTPUT_DIR", args->b, "Where the files go")->required();
  // Any string passes the parser, and RunExportCommand gets it unchanged; png stands when the
  // option is absent.
  exporter->add_option("--format", args->format,
                       "png (default), ans, txt, source: sources that klvpack build turns back into this issue, or "
                       "web: the web edition's files and the issue's klv5.dat and "
                       "klv5.s3m, a folder for any static web server (no klv5.cfg: each visitor's sound set-up "
                       "stays in their browser), or html: a static text site with the menus as navigation, "
                       "each page and article as searchable text in the cell fonts");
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
    // getenv gives null for an unset variable, and a std::string must not be made from null, hence
    // the empty string below.
    const char* environment = std::getenv("KLV5_WEB_DIR");
    // The places for the web edition, in the order the --web-dir help gives them. The build tree's
    // folder is filled in only when the running program comes from that tree; otherwise its field
    // is empty.
    const WebSiteSearch web{args->webDir, environment ? environment : "", KLV5_WEB_SITE_INSTALL_DIR,
                            ProgramRunsFrom(KLV5_TOOLKIT_BUILD_DIR) ? KLV5_WEB_SITE_BUILD_DIR : ""};
    exitCode = RunExportCommand(args->a, args->b, args->format, web, args->cells, args->style, args->lang,
                                args->textSite);
  });
}

}  // namespace klv5
