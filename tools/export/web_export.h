// SPDX-License-Identifier: GPL-2.0-or-later
// An issue as a static web site: the files of the web edition's site folder (the reader
// compiled to WebAssembly and the page around it) and the issue's klv5.dat and klv5.s3m,
// copied into one folder that any static web server can serve.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/inspect/issue_files.h"

namespace klv5 {

// The places the site folder may be, in the order they are taken. An empty one is left out.
struct WebSiteSearch {
  std::string option;       // --web-dir: taken as it is
  std::string environment;  // $KLV5_WEB_DIR: taken as it is
  std::string installed;    // the installed site: taken when the folder exists
  std::string built;        // build-web/site of the sources klvpack was built from: likewise;
                            // empty for an installed klvpack
};

// A site folder, and which of the places gave it (for messages: "--web-dir").
struct WebSite {
  std::string dir;
  std::string from;
};

// The first place of the search that gives a folder; none is an error that says how to make
// the site.
std::optional<WebSite> LocateWebSite(const WebSiteSearch& search, std::string* error);

// The files a site folder must hold to be one: the page and the compiled reader.
inline constexpr const char* kWebSiteRequiredFiles[] = {"index.html", "klv5.js", "klv5.wasm"};

// The site's file of the reader's loading screen: the payload `klvpack brand` puts behind a
// reader, on its own (the page hands it to the reader in place of an executable).
inline constexpr const char kWebLoadingScreenFile[] = "klv5-loading.bin";

// Copies every regular file at the top of the site folder (subfolders are left out; a link
// is followed only to a file inside the folder, and one that leads out of it is refused)
// and the issue's klv5.dat and klv5.s3m, under these lower-case names, into OUTPUT_DIR,
// created when missing. Files of those names already there are replaced, others are left
// as they are. Files of an issue's names in the site folder (klv5.dat, klv5.s3m, klv5.cfg,
// klvsave*.bin) are not the site's and are not copied. Everything is read and checked
// before anything is written. The paths written go to *written.
// `pageNotes` (WebPageNotes) go into the site's index.html when it has the place for them;
// with `notesRequired` a page without it fails the export.
bool ExportWebIssue(const IssueFiles& issue, const WebSite& site, const std::string& outputDir,
                    std::vector<std::string>* written, std::string* error, const std::string& pageNotes = {},
                    bool notesRequired = false);

}  // namespace klv5
