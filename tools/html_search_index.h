// SPDX-License-Identifier: GPL-2.0-or-later
// The text site's search index, in parts so that a search loads only what it needs, however
// large the issue (what stays in memory is a few bytes for each word of the text):
//   search-index.js   the documents (file, title, the first word of each block of lines) and
//                     the first word of each word part;
//   search/wN.js      part N of the words, in sorted order: for each word the documents that
//                     hold it and where, counted in words from the document's start;
//   search/lD-B.js    block B of document D's lines (kLinesPerBlock of them), for the snippets.
// Every part is a script that hands its data to window.klv5SearchPart, so that the search
// works from the disk as well as from a server. kHtmlSearchScript reads them. The lines go out
// a block at a time; only the words' places stay in memory until the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace klv5 {

class SearchIndexBuilder {
 public:
  static constexpr std::size_t kLinesPerBlock = 256;
  static constexpr std::size_t kPartBytes = 48 * 1024;  // a word part's size, where words allow

  // Writes one file of the index: its name in the site ("search/w0.js") and its text.
  using WriteFile = std::function<bool(const std::string& name, const std::string& text)>;

  explicit SearchIndexBuilder(WriteFile write, std::size_t partBytes = kPartBytes)
      : write_(std::move(write)), partBytes_(partBytes) {}

  // A document's lines follow; its first line is line 1.
  bool StartDocument(const std::string& file, const std::string& title);
  // A line's text as the screen shows it (UTF-8, pictures as spaces).
  bool AddLine(std::string_view text);
  // Writes what is left: the last block of lines, the word parts and search-index.js.
  bool Finish();

 private:
  bool FlushBlock();

  struct Document {
    std::string file, title;
    std::vector<std::uint32_t> blockFirstWord;  // the words before each block
  };
  WriteFile write_;
  std::size_t partBytes_;
  std::vector<Document> documents_;
  std::uint32_t wordsInDocument_ = 0;
  std::vector<std::string> block_;
  // Each word's places, in order, packed: a place in the document of the one before as
  // varint(2 x distance), else varint(2 x documents on + 1) and varint(word number).
  struct Places {
    std::string packed;
    std::uint32_t document = 0, at = 0;
    bool any = false;
  };
  std::unordered_map<std::string, Places> places_;
};

// Text as a JavaScript string literal in double quotes.
std::string JsStringLiteral(std::string_view text);

}  // namespace klv5
