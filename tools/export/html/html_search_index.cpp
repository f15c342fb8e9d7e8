// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/export/html/html_search_index.h"

#include <algorithm>
#include <cstdio>

#include "tools/export/html/search_words.h"

namespace klv5 {
namespace {

// What a large word's entry takes in memory before it goes to its file.
constexpr std::size_t kPieceBytes = 64 * 1024;

// The word parts from the merged places, in sorted order: a word's entry is, for each document
// that holds it, the document, the number of places, then the places, each after the first as
// its distance from the one before. A part holds whole entries up to its size; an entry larger
// than that is a part of its own, written as it is made.
class WordParts final : public PostingsVisitor {
 public:
  WordParts(const SearchIndexBuilder::OpenFile& open, std::size_t partBytes) : open_(open), partBytes_(partBytes) {}

  bool Word(std::string_view word) override {
    word_ = word;
    entry_ = JsStringLiteral(word) + ":[";
    firstDocument_ = true;
    return true;
  }
  bool Document(std::uint32_t document, std::uint32_t places) override {
    entry_ += (firstDocument_ ? "" : ",") + std::to_string(document) + "," + std::to_string(places);
    firstDocument_ = false;
    firstPlace_ = true;
    return Grown();
  }
  bool Place(std::uint32_t at) override {
    entry_ += "," + std::to_string(firstPlace_ ? at : at - last_);
    firstPlace_ = false;
    last_ = at;
    return Grown();
  }
  bool EndWord() override {
    entry_ += "]";
    if (large_) {
      const bool ok = large_->Append(entry_ + "});\n") && large_->Commit();
      large_.reset();
      return ok;
    }
    if (!part_.empty() && part_.size() + entry_.size() > partBytes_ && !FlushPart()) return false;
    if (part_.empty()) partFirst_.push_back(word_);
    else part_ += ",\n";
    part_ += entry_;
    return true;
  }
  // The last part; the first word of each.
  bool Finish() { return FlushPart(); }
  const std::vector<std::string>& partFirst() const { return partFirst_; }

 private:
  std::string PartName() const { return "w" + std::to_string(partFirst_.size() - 1); }
  bool Grown() {
    if (large_) {
      if (entry_.size() < kPieceBytes) return true;
      const bool ok = large_->Append(entry_);
      entry_.clear();
      return ok;
    }
    if (entry_.size() <= partBytes_) return true;
    // Past a part's size the entry stands alone in its part.
    if (!FlushPart()) return false;
    partFirst_.push_back(word_);
    large_ = open_("search/" + PartName() + ".js");
    const bool ok = large_ && large_->Append("klv5SearchPart(\"" + PartName() + "\",{" + entry_);
    entry_.clear();
    return ok;
  }
  bool FlushPart() {
    if (part_.empty()) return true;
    const std::unique_ptr<SearchIndexBuilder::File> file = open_("search/" + PartName() + ".js");
    const bool ok = file && file->Append("klv5SearchPart(\"" + PartName() + "\",{" + part_ + "});\n") && file->Commit();
    part_.clear();
    return ok;
  }

  const SearchIndexBuilder::OpenFile& open_;
  std::size_t partBytes_;
  std::string word_, entry_, part_;
  bool firstDocument_ = true, firstPlace_ = true;
  std::uint32_t last_ = 0;
  std::unique_ptr<SearchIndexBuilder::File> large_;
  std::vector<std::string> partFirst_;
};

}  // namespace

std::string JsStringLiteral(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

SearchIndexBuilder::SearchIndexBuilder(OpenFile open, std::string spillDir, std::string* error, Limits limits)
    : open_(std::move(open)),
      limits_(limits),
      postings_(std::move(spillDir), error, limits.postingsBytes, limits.runsMerged) {}

bool SearchIndexBuilder::WriteWhole(const std::string& name, const std::string& text) {
  const std::unique_ptr<File> file = open_(name);
  return file && file->Append(text) && file->Commit();
}

bool SearchIndexBuilder::StartDocument(const std::string& file, const std::string& title) {
  if (!FlushBlock()) return false;
  documents_.push_back({file, title, {}});
  wordsInDocument_ = 0;
  return true;
}

bool SearchIndexBuilder::AddLine(std::string_view text) {
  if (documents_.empty()) return false;
  Document& doc = documents_.back();
  if (block_.empty()) doc.blockFirstWord.push_back(wordsInDocument_);
  const auto d = std::uint32_t(documents_.size() - 1);
  for (const std::string& word : SearchWords(text))
    if (!postings_.Add(word, d, wordsInDocument_++)) return false;
  const auto first = text.find_first_not_of(' ');
  block_.emplace_back(first == std::string_view::npos ? std::string_view()
                                                      : text.substr(first, text.find_last_not_of(' ') - first + 1));
  return block_.size() < kLinesPerBlock || FlushBlock();
}

bool SearchIndexBuilder::FlushBlock() {
  if (block_.empty()) return true;
  const std::size_t d = documents_.size() - 1;
  const std::string name = "l" + std::to_string(d) + "-" + std::to_string(documents_.back().blockFirstWord.size() - 1);
  std::string text = "klv5SearchPart(\"" + name + "\",[";
  for (std::size_t i = 0; i < block_.size(); ++i) text += (i ? ",\n" : "") + JsStringLiteral(block_[i]);
  text += "]);\n";
  block_.clear();
  return WriteWhole("search/" + name + ".js", text);
}

bool SearchIndexBuilder::Finish() {
  if (!FlushBlock()) return false;
  WordParts parts(open_, limits_.partBytes);
  if (!postings_.Merge(parts) || !parts.Finish()) return false;

  // A document's line blocks are a few bytes each, and so are the parts: the index goes out a
  // document at a time.
  const std::unique_ptr<File> index = open_("search-index.js");
  if (!index || !index->Append("window.klv5SearchIndex={linesPerBlock:" + std::to_string(kLinesPerBlock) + ",\ndocs:["))
    return false;
  for (std::size_t d = 0; d < documents_.size(); ++d) {
    const Document& doc = documents_[d];
    std::string text = (d ? ",\n[" : "[") + JsStringLiteral(doc.file) + "," + JsStringLiteral(doc.title) + ",[";
    for (std::size_t b = 0; b < doc.blockFirstWord.size(); ++b)
      text += (b ? "," : "") + std::to_string(doc.blockFirstWord[b]);
    if (!index->Append(text + "]]")) return false;
  }
  std::string text = "],\nparts:[";
  for (std::size_t p = 0; p < parts.partFirst().size(); ++p) {
    text += (p ? "," : "") + JsStringLiteral(parts.partFirst()[p]);
    if (text.size() >= kPieceBytes) {
      if (!index->Append(text)) return false;
      text.clear();
    }
  }
  return index->Append(text + "]};\n") && index->Commit();
}

}  // namespace klv5
