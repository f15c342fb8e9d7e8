// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/export/web_export.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/host/host_files.h"
#include "tools/export/staged_output.h"
#include "tools/export/web_page_notes.h"
#include "tools/formats/source_limits.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// The page, the compiled reader and the worklets are a few MiB together.
constexpr SizeLimit kWebSiteFileLimit{256 * kMiB, "a file of the web edition"};

constexpr const char* kMakeSiteHint =
    "build the web edition with 'make web' in klv5's sources, or name its site folder with --web-dir=DIR";

// Names the reader and the page take for an issue's own files and a visitor's saves.
bool IsIssueFileName(std::string name) {
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name == "klv5.dat" || name == "klv5.s3m" || name == "klv5.cfg" ||
         (name.starts_with("klvsave") && name.ends_with(".bin"));
}

std::string NotASite(const WebSite& site, const std::string& why) {
  return site.dir + ": " + why + " (the web edition's site folder, from " + site.from + "); " + kMakeSiteHint;
}

// Whether `path` (canonical) lies inside the folder `root` (canonical), not the folder itself.
bool Inside(const fs::path& path, const fs::path& root) {
  const fs::path relative = path.lexically_relative(root);
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// One entry at the top of the site folder, as the export takes it.
struct SiteEntry {
  std::string name;
  std::string source;   // the file to read: the entry, or for a link the file it leads to
  std::string refusal;  // why it is not copied, failing the export; empty when it is fine
};

struct SiteFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Every regular file at the top of the site folder, read into memory; links followed only
// inside it.
bool ReadSite(const WebSite& site, std::vector<SiteFile>* files, std::string* error) {
  std::error_code ec;
  if (!DirectoryExists(site.dir)) {
    if (error)
      *error = NotASite(site, fs::exists(fs::symlink_status(site.dir, ec)) ? "not a folder" : "no such folder");
    return false;
  }
  const fs::path root = fs::canonical(site.dir, ec);
  std::vector<std::string> names;
  if (!ec) {
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().string());
  }
  if (ec) {
    if (error) *error = site.dir + ": cannot read the folder: " + ec.message();
    return false;
  }
  std::sort(names.begin(), names.end());

  std::vector<SiteEntry> entries;
  for (const std::string& name : names) {
    if (IsIssueFileName(name)) continue;
    const fs::path path = fs::path(site.dir) / name;
    SiteEntry entry{name, path.string(), {}};
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
      const fs::path target = fs::canonical(path, ec);
      if (ec) {
        entry.refusal = path.string() + ": a link that leads nowhere (" + ec.message() + ")";
      } else if (!Inside(target, root)) {
        entry.refusal = path.string() + ": a link out of the site folder, to " + target.string() +
                        "; the export copies nothing from outside it";
      } else {
        entry.source = target.string();
      }
    }
    // Subfolders (and links to them) are not part of the site.
    if (entry.refusal.empty() && fs::is_directory(entry.source, ec)) continue;
    entries.push_back(std::move(entry));
  }

  for (const char* required : kWebSiteRequiredFiles) {
    if (std::none_of(entries.begin(), entries.end(), [&](const SiteEntry& e) { return e.name == required; })) {
      if (error) *error = NotASite(site, std::string("no ") + required);
      return false;
    }
  }
  for (const SiteEntry& entry : entries) {
    if (!entry.refusal.empty()) {
      if (error) *error = entry.refusal;
      return false;
    }
  }
  for (const SiteEntry& entry : entries) {
    SiteFile file{entry.name, {}};
    if (!ReadRegularFile(entry.source, file.bytes, kWebSiteFileLimit).Report(error)) return false;
    files->push_back(std::move(file));
  }
  return true;
}

}  // namespace

std::optional<WebSite> LocateWebSite(const WebSiteSearch& search, std::string* error) {
  if (!search.option.empty()) return WebSite{search.option, "--web-dir"};
  if (!search.environment.empty()) return WebSite{search.environment, "KLV5_WEB_DIR"};
  if (!search.installed.empty() && DirectoryExists(search.installed))
    return WebSite{search.installed, "the installed web edition"};
  if (!search.built.empty() && DirectoryExists(search.built)) return WebSite{search.built, "the web build"};
  if (error) {
    std::string looked;
    for (const std::string* dir : {&search.installed, &search.built}) {
      if (dir->empty()) continue;
      looked += (looked.empty() ? " (not in " : " nor in ") + *dir;
    }
    if (!looked.empty()) looked += ")";
    // An installed klvpack has only its installed site, which this installation lacks.
    const std::string how = search.built.empty()
                                ? std::string(
                                      "this klvpack was installed without the web edition's site; build it with "
                                      "'make web' in klv5's sources and name its site folder with --web-dir=DIR")
                                : std::string(kMakeSiteHint);
    *error = std::string("no web edition to copy") + looked + "; " + how + " or KLV5_WEB_DIR";
  }
  return std::nullopt;
}

bool ExportWebIssue(const IssueFiles& issue, const WebSite& site, const std::string& outputDir,
                    std::vector<std::string>* written, std::string* error, const std::string& pageNotes,
                    bool notesRequired) {
  if (!issue.hasModule) {
    if (error) *error = "the issue has no klv5.s3m; the reader needs one";
    return false;
  }
  std::vector<SiteFile> files;
  if (!ReadSite(site, &files, error)) return false;
  std::error_code ec;
  if (fs::equivalent(outputDir, site.dir, ec)) {
    if (error) *error = outputDir + ": the web edition's site folder itself; export into another folder";
    return false;
  }
  for (SiteFile& file : files) {
    if (file.name != "index.html" || pageNotes.empty()) continue;
    std::string page(file.bytes.begin(), file.bytes.end());
    if (PutNotesIntoPage(page, pageNotes)) {
      file.bytes.assign(page.begin(), page.end());
    } else if (notesRequired) {
      if (error)
        *error =
            NotASite(site, "its index.html has no place for the issue's notes (a web edition older than this klvpack)");
      return false;
    }
  }
  files.push_back({"klv5.dat", issue.packed});
  files.push_back({"klv5.s3m", issue.moduleImage});

  // The site is made whole beside OUT and moved into it: a failure leaves OUT as it was.
  StagedOutput staged(outputDir);
  if (!staged.Open(error)) return false;
  std::string why;
  for (const SiteFile& file : files) {
    if (!WriteFileAtomically((fs::path(staged.dir()) / file.name).string(), file.bytes).Report(&why)) {
      if (error) *error = staged.ShownMessage(why);
      return false;
    }
  }
  if (!staged.Commit(&why)) {
    if (error) *error = staged.ShownMessage(why);
    return false;
  }
  if (written) {
    for (const SiteFile& file : files) written->push_back((fs::path(outputDir) / file.name).string());
  }
  return true;
}

}  // namespace klv5
