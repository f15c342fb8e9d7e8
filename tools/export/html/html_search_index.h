// SPDX-License-Identifier: GPL-2.0-or-later
// The text site's search index, in parts so that a search loads only what it needs, however
// large the issue:
//   search-index.js   the documents (file, title, the first word of each block of lines) and
//                     the first word of each word part;
//   search/wN.js      part N of the words, in sorted order: for each word the documents that
//                     hold it and where, counted in words from the document's start;
//   search/lD-B.js    block B of document D's lines (kLinesPerBlock of them), for the snippets.
// Every part is a script that hands its data to window.klv5SearchPart, so that the search
// works from the disk as well as from a server. kHtmlSearchScript reads them. The lines go out
// a block at a time and the words' places through SearchPostings, which holds them within a
// budget (sorted runs in a folder beside the parts past it); every file is written as it is
// made, so that memory stays within a fixed amount however large the issue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/export/html/search_postings.h"

namespace klv5 {

class SearchIndexBuilder {
 public:
  static constexpr std::size_t kLinesPerBlock = 256;
  static constexpr std::size_t kPartBytes = 48 * 1024;  // a word part's size, where words allow

  // A file of the index, written a piece at a time.
  class File {
   public:
    virtual ~File() = default;
    virtual bool Append(std::string_view text) = 0;
    // The file is complete: it takes its name.
    virtual bool Commit() = 0;
  };
  // Opens a file of the index by its name in the site ("search/w0.js"); null when it cannot.
  using OpenFile = std::function<std::unique_ptr<File>(const std::string& name)>;

  struct Limits {
    std::size_t partBytes = kPartBytes;
    std::size_t postingsBytes = SearchPostings::kBudgetBytes;  // the places held in memory
    std::size_t runsMerged = SearchPostings::kRunsMerged;
  };

  // `spillDir`: an existing folder for the places that do not fit the budget, left as it was
  // found. `error` takes the reason when a call answers false (a file's own failures come
  // through `open`'s files).
  SearchIndexBuilder(OpenFile open, std::string spillDir, std::string* error, Limits limits);
  SearchIndexBuilder(OpenFile open, std::string spillDir, std::string* error)
      : SearchIndexBuilder(std::move(open), std::move(spillDir), error, Limits()) {}

  // A document's lines follow; its first line is line 1.
  bool StartDocument(const std::string& file, const std::string& title);
  // A line's text as the screen shows it (UTF-8, pictures as spaces).
  bool AddLine(std::string_view text);
  // Writes what is left: the last block of lines, the word parts and search-index.js.
  bool Finish();

  // The runs of places written to the spill folder so far.
  std::size_t runsWritten() const { return postings_.runsWritten(); }

 private:
  bool FlushBlock();
  bool WriteWhole(const std::string& name, const std::string& text);

  struct Document {
    std::string file, title;
    std::vector<std::uint32_t> blockFirstWord;  // the words before each block
  };
  OpenFile open_;
  Limits limits_;
  std::vector<Document> documents_;
  std::uint32_t wordsInDocument_ = 0;
  std::vector<std::string> block_;
  SearchPostings postings_;
};

// Text as a JavaScript string literal in double quotes.
std::string JsStringLiteral(std::string_view text);

}  // namespace klv5
