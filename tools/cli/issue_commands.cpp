// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/cli/issue_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/host/host_files.h"
#include "tools/assemble/build_summary.h"
#include "tools/assemble/issue_build.h"
#include "tools/assemble/reader_brand.h"
#include "tools/cli/exit_codes.h"
#include "tools/export/html/html_export.h"
#include "tools/export/issue_export.h"
#include "tools/export/issue_loading_screen.h"
#include "tools/export/source_export.h"
#include "tools/export/web_page_notes.h"
#include "tools/formats/issue_sources.h"
#include "tools/formats/module_import.h"
#include "tools/formats/module_source.h"
#include "tools/formats/source_limits.h"
#include "tools/inspect/issue_check.h"
#include "tools/inspect/issue_files.h"
#include "tools/inspect/issue_info.h"

namespace klv5 {
namespace {

// Carries out klvpack's commands on issues, modules and the reader; the Run functions return the
// process's exit code. They share one pattern: read the input, stop at the first failure with a
// message, convert in memory, then write and report. Results go to stdout while errors, warnings
// and notes of the run go to stderr, so the two can be redirected apart. RunExportCommand first
// checks how the options fit together, then hands web, html and source to their own functions and
// does png, ans and txt itself.
int Fail(const std::string& message) {
  std::fprintf(stderr, "klvpack: %s\n", message.c_str());
  return kExitFailed;
}

// An option given a value it does not take, or given where it does nothing.
int UsageFail(const std::string& message) {
  // Exit code 2 lets a script tell a wrong command line from work that failed, which gives 1.
  std::fprintf(stderr, "klvpack: %s\n", message.c_str());
  return kExitUsage;
}

}  // namespace

int RunBuildCommand(const std::string& sourceDir, const std::string& outputDir, bool quiet) {
  std::string error;
  auto issue = BuildIssue(sourceDir, &error);
  if (!issue) return Fail(error);
  // Shown even with quiet, and before the write, so they are seen when writing fails too.
  for (const std::string& w : issue->warnings) std::fprintf(stderr, "klvpack: warning: %s\n", w.c_str());
  std::size_t packed = 0;
  if (!WriteBuiltIssue(*issue, outputDir, &error, &packed)) return Fail(error);
  if (!quiet) std::fputs(BuildSummary(*issue, outputDir, packed).c_str(), stdout);
  return 0;
}

int RunCheckCommand(const std::string& issueDir) {
  std::string error;
  auto issue = ReadIssueFiles(issueDir, &error);
  if (!issue) return Fail(error);
  int errors = 0, warnings = 0;
  for (const IssueFinding& f : CheckIssue(*issue)) {
    std::printf("%s: %s\n", f.error ? "error" : "warning", f.text.c_str());
    (f.error ? errors : warnings) += 1;
  }
  std::printf("%s: %d errors, %d warnings\n", issueDir.c_str(), errors, warnings);
  // The count itself is not the exit code: a process status commonly keeps eight bits, so 256
  // errors would read as success. Warnings alone give 0.
  return errors ? 1 : 0;
}

int RunInfoCommand(const std::string& issueDir) {
  std::string error;
  auto issue = ReadIssueFiles(issueDir, &error);
  if (!issue) return Fail(error);
  std::fputs(DescribeIssue(*issue).c_str(), stdout);
  return 0;
}

int RunModuleImportCommand(const std::string& tracker, const std::string& image) {
  std::string error;
  std::vector<std::uint8_t> file;
  // These bytes serve only to recognise the format; ReadModuleSource below is given the path
  // instead.
  if (!ReadRegularFile(tracker, file, kTrackerModuleLimit).Report(&error)) return Fail(error);
  // Asked before the general test, so that a recognised foreign format gets its own message rather
  // than "not an S3M, MOD or MTM module".
  if (const auto other = OtherTrackerFormat(file)) return Fail(tracker + ": " + OtherTrackerFault(*other));
  if (DetectTrackerFormat(file) == TrackerFormat::None) return Fail(tracker + ": not an S3M, MOD or MTM module");
  std::string differs;
  auto converted = ReadModuleSource(tracker, &error, &differs);
  if (!converted) return Fail(error);
  // A difference is only warned of: the image is still written.
  if (!differs.empty()) std::fprintf(stderr, "klvpack: warning: %s\n", differs.c_str());
  if (!WriteFileAtomically(image, *converted).Report(&error)) return Fail(error);
  return 0;
}

int RunModuleExportCommand(const std::string& image, const std::string& tracker) {
  std::string error;
  std::vector<std::uint8_t> file;
  if (!ReadRegularFile(image, file, kModuleImageSourceLimit).Report(&error)) return Fail(error);
  std::vector<std::uint8_t> out;
  if (!ExportModule(file, &out, &error)) return Fail(image + ": " + error);
  if (!WriteFileAtomically(tracker, out).Report(&error)) return Fail(error);
  return 0;
}

int RunBrandCommand(const std::string& reader, const std::string& screen, const std::string& out) {
  std::string error;
  std::vector<std::uint8_t> exe;
  // Both inputs are read before out is written, so an unreadable reader or screen leaves an
  // existing copy as it was.
  if (!ReadRegularFile(reader, exe, kReaderProgramLimit).Report(&error)) return Fail(error);
  auto cells = ReadLoadingScreenSource(screen, &error);
  if (!cells) return Fail(error);
  if (!WriteFileAtomically(out, BrandReader(std::move(exe), *cells)).Report(&error)) return Fail(error);
  // The copy takes the reader's permission bits with execute added for everyone: 0640 becomes
  // 0751.
  struct stat st {};
  ::stat(reader.c_str(), &st);
  ::chmod(out.c_str(), (st.st_mode & 0777) | 0111);
  return 0;
}

namespace {

int RunHtmlExport(const std::string& source, const std::string& outputDir, const std::string& lang);

// klvpack export --format=web [--text-site] ISSUE_DIR OUTPUT_DIR
int RunWebExport(const std::string& source, const std::string& outputDir, const WebSiteSearch& web, bool textSite,
                 const std::string& lang) {
  if (!DirectoryExists(source)) return Fail(source + ": not an issue directory; --format=web takes one");
  std::string error;
  auto issue = ReadIssueFiles(source, &error);
  if (!issue) return Fail(error);
  if (!issue->hasModule) return Fail(source + ": no klv5.s3m; the reader needs one");
  const auto site = LocateWebSite(web, &error);
  if (!site) return Fail(error);
  // The page shows the loading screen the native reader would show for the issue's folder;
  // without one of its own, the site's (the screen behind the reader the site was built with).
  const auto screen = IssueLoadingScreen(source);
  // The text site first, so that the page links to it once it is there; but not into a site
  // whose page cannot link to it.
  if (textSite) {
    // The page is looked at before anything is written, so a site without kPageNotesTag fails with
    // the output folder untouched.
    std::vector<std::uint8_t> page;
    if (!ReadRegularFile((std::filesystem::path(site->dir) / "index.html").string(), page, kWebPageLimit)
             .Report(&error))
      return Fail(error);
    if (std::string(page.begin(), page.end()).find(kPageNotesTag) == std::string::npos)
      return Fail(site->dir +
                  ": the web edition's page has no place for a link to the text site (a web edition older "
                  "than this klvpack); build it again with 'make web'");
    // RunHtmlExport prints its own error or its own list of files, so a failure code is passed on
    // as it is and the text site's files are not added to written below.
    if (const int failed =
            RunHtmlExport(source, (std::filesystem::path(outputDir) / kTextEditionFolder).string(), lang))
      return failed;
  }
  std::vector<std::string> written;
  if (!ExportWebIssue(*issue, *site, outputDir, &written, &error, WebPageNotes(*issue, textSite), textSite))
    return Fail(error);
  // Comes after ExportWebIssue, so that the issue's own screen replaces a file already put at this
  // path.
  if (screen) {
    const std::string path = (std::filesystem::path(outputDir) / kWebLoadingScreenFile).string();
    // With an empty executable BrandReader gives the marker and the screen alone, the same bytes
    // it puts at a reader's end.
    if (!WriteFileAtomically(path, BrandReader({}, *screen)).Report(&error)) return Fail(error);
    if (std::find(written.begin(), written.end(), path) == written.end()) written.push_back(path);
  }
  for (const std::string& w : written) std::printf("%s\n", w.c_str());
  if (const auto config = FindIssueFile(source, "klv5.cfg"))
    std::fprintf(stderr, "klvpack: note: %s is not copied: each visitor's sound set-up stays in their browser\n",
                 config->c_str());
  return 0;
}

// klvpack export --format=html ISSUE_DIR OUTPUT_DIR
int RunHtmlExport(const std::string& source, const std::string& outputDir, const std::string& lang) {
  if (!DirectoryExists(source)) return Fail(source + ": not an issue directory; --format=html takes one");
  std::string error;
  auto issue = ReadIssueFiles(source, &error);
  if (!issue) return Fail(error);
  // The site is made from the unpacked content alone.
  std::vector<std::uint8_t>().swap(issue->packed);
  // The installed fonts and tool, else those of the build klvpack comes from;
  // $KLV5_CELL_FONT_DIR names another folder of the fonts.
  CellFontSources fonts{KLV5_CELL_FONT_DIR, KLV5_PYTHON3, KLV5_CELL_FONT_SCRIPT};
  const std::filesystem::path installed = KLV5_TEXT_SITE_INSTALL_DIR;
  std::error_code ec;
  // This one font file decides for both paths: if it is there, fonts and script come from the
  // installed folder together. A missing folder is no error; the build's paths then stay.
  if (std::filesystem::is_regular_file(installed / "klv5-vga9.woff", ec)) {
    fonts.romFontDir = installed.string();
    fonts.fontScript = (installed / "make_cell_font.py").string();
  }
  // Comes last so that the variable overrides either folder. It moves the fonts only; fontScript
  // stays as chosen above. A variable set to nothing is ignored.
  if (const char* dir = std::getenv("KLV5_CELL_FONT_DIR"); dir && *dir) fonts.romFontDir = dir;
  std::vector<std::string> written;
  HtmlExportOptions options;
  if (!lang.empty()) options.lang = lang;
  if (!ExportHtmlIssue(*issue, fonts, options, outputDir, &written, &error)) return Fail(error);
  for (const std::string& w : written) std::printf("%s\n", w.c_str());
  return 0;
}

// klvpack export --format=source ISSUE_DIR OUTPUT_DIR
int RunSourceExport(const std::string& source, const std::string& outputDir) {
  if (!DirectoryExists(source)) return Fail(source + ": not an issue directory; --format=source takes one");
  std::string error;
  auto issue = ReadIssueFiles(source, &error);
  if (!issue) return Fail(error);
  std::vector<std::string> written, notes;
  if (!ExportSourceTree(*issue, source, outputDir, &written, &notes, &error)) return Fail(error);
  for (const std::string& w : written) std::printf("%s\n", w.c_str());
  for (const std::string& n : notes) std::fprintf(stderr, "klvpack: note: %s\n", n.c_str());
  return 0;
}

}  // namespace

int RunExportCommand(const std::string& source, const std::string& outputDir, const std::string& format,
                     const WebSiteSearch& web, int dots, const std::string& style, const std::string& lang,
                     bool textSite) {
  // From here on textSite implies web, which the next test relies on: a language passes with html,
  // or with web plus --text-site, but not with plain web.
  if (textSite && format != "web") return UsageFail("--text-site is for --format=web alone");
  if (!lang.empty() && format != "html" && !textSite) return UsageFail("--lang is for --format=html alone");
  if (!lang.empty() && !IsLanguageTag(lang))
    return UsageFail("--lang takes a language tag such as de or en-GB, not '" + lang + "'");
  if (dots != 0 && format != "png") return UsageFail("--cells is for --format=png alone");
  if (!style.empty() && style != "ansi2") return UsageFail("--style takes ansi2, not '" + style + "'");
  if (!style.empty() && format != "png") return UsageFail("--style is for --format=png alone");
  // Refuses --cells=8 as well, though it names the width the style draws.
  if (!style.empty() && dots != 0) return UsageFail("--style=ansi2 draws 8-dot cells; leave out --cells");
  if (dots != 0 && dots != 8 && dots != 9) return UsageFail("--cells takes 8 or 9, not " + std::to_string(dots));
  // 0 means not given and becomes 9 only here, after the tests that must tell the two apart. With
  // --style=ansi2 dots is therefore 9 too, and ExportIssue learns of the style by a flag of its
  // own.
  if (dots == 0) dots = 9;
  if (format == "web") return RunWebExport(source, outputDir, web, textSite, lang);
  // Only the option is refused: the other places in web are filled in whatever the format is. The
  // web branch above has already returned.
  if (!web.option.empty()) return UsageFail("--web-dir is for --format=web alone");
  if (format == "source") return RunSourceExport(source, outputDir);
  if (format == "html") return RunHtmlExport(source, outputDir, lang);
  ExportFormat f;
  if (format == "png") f = ExportFormat::Png;
  else if (format == "ans") f = ExportFormat::Ans;
  else if (format == "txt") f = ExportFormat::Txt;
  else return UsageFail("--format takes png, ans, txt, web, source or html, not '" + format + "'");
  std::string error;
  std::error_code ec;
  // A source that does not exist counts as no directory here; it goes on as a saved article, and
  // ReadRegularFile reports it.
  if (std::filesystem::is_directory(source, ec)) {
    auto issue = ReadIssueFiles(source, &error);
    if (!issue) return Fail(error);
    std::vector<std::string> written, notes;
    const bool done = ExportIssue(*issue, outputDir, f, &written, &error, dots, !style.empty(), &notes);
    // Files written before a failure are listed too; the error follows and the exit code is 1.
    for (const std::string& w : written) std::printf("%s\n", w.c_str());
    for (const std::string& n : notes) std::fprintf(stderr, "klvpack: note: %s\n", n.c_str());
    return done ? 0 : Fail(error);
  }
  // Can be tested only now that the source is known not to be a directory.
  if (!style.empty()) return UsageFail("--style=ansi2 takes an issue directory, whose Ansi/2 font it uses");
  // A saved article: raw 160-byte lines, all of them.
  std::vector<std::uint8_t> lines;
  if (!ReadRegularFile(source, lines, kArticleSourceLimit).Report(&error)) return Fail(error);
  // An empty file needs its own test, since 0 % 160 is 0. 8,000 bytes pass as 50 lines; 8,080
  // leave 80 over and fail.
  if (lines.empty() || lines.size() % 160 != 0)
    return Fail(source + ": " + std::to_string(lines.size()) + " bytes is not a whole number of 160-byte lines");
  std::filesystem::create_directories(outputDir, ec);
  const std::string name = std::filesystem::path(source).stem().string();
  // format is png, ans or txt by now and doubles as the extension: klvsave0.bin gives
  // klvsave0.png.
  const std::string path = (std::filesystem::path(outputDir) / (name + "." + format)).string();
  std::vector<std::string> written, notes;
  const bool done = ExportCells(lines, f, name, path, &error, dots, nullptr, &written, &notes);
  for (const std::string& w : written) std::printf("%s\n", w.c_str());
  for (const std::string& n : notes) std::fprintf(stderr, "klvpack: note: %s\n", n.c_str());
  return done ? 0 : Fail(error);
}

}  // namespace klv5
