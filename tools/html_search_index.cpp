// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/html_search_index.h"

#include <algorithm>
#include <cstdio>

#include "tools/search_words.h"

namespace klv5 {
namespace {

// Builds a search index as a set of script files that a page can load piece by piece. The caller
// starts a document, adds its lines, repeats this for each document and then calls Finish once.
// AddLine records each word's places in a packed string and gathers the lines into blocks, which
// FlushBlock writes as they fill. Finish sorts the words into parts of limited size and writes the
// index of documents and parts last. A false result means a failed write or a line without a
// document.
void AppendVarint(std::string& out, std::uint64_t value) {
  // Seven bits a byte, the lowest first, with the high bit set on all but the last: 300 becomes AC
  // 02.
  for (; value >= 0x80; value >>= 7) out += char(0x80 | (value & 0x7F));
  out += char(value);
}

// Moves `i` past the number it reads, so calls in a row walk through a packed string.
std::uint64_t ReadVarint(const std::string& in, std::size_t& i) {
  std::uint64_t value = 0;
  for (int shift = 0; i < in.size(); shift += 7) {
    const auto byte = static_cast<unsigned char>(in[i++]);
    value |= std::uint64_t(byte & 0x7F) << shift;
    if (!(byte & 0x80)) break;
  }
  return value;
}

}  // namespace

std::string JsStringLiteral(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      // Other bytes pass unchanged, UTF-8 sequences among them.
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

bool SearchIndexBuilder::StartDocument(const std::string& file, const std::string& title) {
  // Must come before the new document is added, since FlushBlock names a block after the last
  // document.
  if (!FlushBlock()) return false;
  documents_.push_back({file, title, {}});
  wordsInDocument_ = 0;
  return true;
}

bool SearchIndexBuilder::AddLine(std::string_view text) {
  if (documents_.empty()) return false;
  Document& doc = documents_.back();
  // Runs before this line's words are counted, so it holds the number of the block's first word.
  if (block_.empty()) doc.blockFirstWord.push_back(wordsInDocument_);
  const auto d = std::uint32_t(documents_.size() - 1);
  for (std::string& word : SearchWords(text)) {
    Places& places = places_[std::move(word)];
    const std::uint32_t at = wordsInDocument_++;
    // The lowest bit tells the two kinds of entry apart: even is a step within the same document,
    // odd a step to another document, followed by a full place. A word at 5 and 9 in document 0
    // and at 3 in document 2 packs as 1, 5, 8, 5, 3.
    if (places.any && places.document == d) {
      AppendVarint(places.packed, std::uint64_t(at - places.at) * 2);
    } else {
      AppendVarint(places.packed, std::uint64_t(d - (places.any ? places.document : 0)) * 2 + 1);
      AppendVarint(places.packed, at);
    }
    places = {std::move(places.packed), d, at, true};
  }
  const auto first = text.find_first_not_of(' ');
  // Only spaces are trimmed. A blank line is still stored, as an empty string, so that later lines
  // keep their position in the block.
  block_.emplace_back(first == std::string_view::npos ? std::string_view() : text.substr(first, text.find_last_not_of(' ') - first + 1));
  return block_.size() < kLinesPerBlock || FlushBlock();
}

bool SearchIndexBuilder::FlushBlock() {
  if (block_.empty()) return true;
  const std::size_t d = documents_.size() - 1;
  // AddLine has already noted this block's first word, so the count less one is its number: the
  // first block of the third document is l2-0.
  const std::string name = "l" + std::to_string(d) + "-" + std::to_string(documents_.back().blockFirstWord.size() - 1);
  std::string text = "klv5SearchPart(\"" + name + "\",[";
  for (std::size_t i = 0; i < block_.size(); ++i) text += (i ? ",\n" : "") + JsStringLiteral(block_[i]);
  text += "]);\n";
  // Emptied even if the write then fails, and a later call would return true, so the caller must
  // heed the first false.
  block_.clear();
  return write_("search/" + name + ".js", text);
}

bool SearchIndexBuilder::Finish() {
  if (!FlushBlock()) return false;
  // Pointers spare a copy of the packed strings; they stay good because places_ does not change
  // from here on.
  std::vector<const decltype(places_)::value_type*> words;
  words.reserve(places_.size());
  for (const auto& entry : places_) words.push_back(&entry);
  std::sort(words.begin(), words.end(), [](const auto* a, const auto* b) { return a->first < b->first; });

  // A word's entry: for each document that holds it, the document, the number of places, then
  // the places, each after the first as its distance from the one before.
  auto entry = [](const std::string& word, const Places& places) {
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> documents;
    std::uint32_t document = 0;
    for (std::size_t i = 0; i < places.packed.size();) {
      const std::uint64_t first = ReadVarint(places.packed, i);
      // Undoes AddLine's packing. The example there, 1, 5, 8, 5, 3, comes out as [0,2,5,4,2,1,3]:
      // document 0 with two places, 5 and 4 further on, then document 2 with one place, 3.
      if (first & 1) {
        document += std::uint32_t(first >> 1);
        documents.push_back({document, {std::uint32_t(ReadVarint(places.packed, i))}});
      } else {
        documents.back().second.push_back(std::uint32_t(first >> 1));
      }
    }
    std::string out = JsStringLiteral(word) + ":[";
    for (std::size_t k = 0; k < documents.size(); ++k) {
      out += (k ? "," : "") + std::to_string(documents[k].first) + "," + std::to_string(documents[k].second.size());
      for (const std::uint32_t step : documents[k].second) out += "," + std::to_string(step);
    }
    return out + "]";
  };
  std::vector<std::string> partFirst;
  std::string part;
  auto flushPart = [&]() {
    if (part.empty()) return true;
    // The part's first word was added to partFirst when the part began, so the count less one is
    // its number.
    const std::string name = "w" + std::to_string(partFirst.size() - 1);
    const bool ok = write_("search/" + name + ".js", "klv5SearchPart(\"" + name + "\",{" + part + "});\n");
    part.clear();
    return ok;
  };
  for (const auto* word : words) {
    std::string text = entry(word->first, word->second);
    // A part is closed before an entry would take it past the limit; an entry larger than the
    // limit gets a part of its own. Separators and the wrapping call are not counted.
    if (!part.empty() && part.size() + text.size() > partBytes_ && !flushPart()) return false;
    if (part.empty()) partFirst.push_back(word->first);
    else part += ",\n";
    part += text;
  }
  if (!flushPart()) return false;

  std::string index = "window.klv5SearchIndex={linesPerBlock:" + std::to_string(kLinesPerBlock) + ",\ndocs:[";
  for (std::size_t d = 0; d < documents_.size(); ++d) {
    const Document& doc = documents_[d];
    index += (d ? ",\n[" : "[") + JsStringLiteral(doc.file) + "," + JsStringLiteral(doc.title) + ",[";
    // These numbers lead from a word's place to its block: with 0,120 word 130 is in block 1.
    for (std::size_t b = 0; b < doc.blockFirstWord.size(); ++b) index += (b ? "," : "") + std::to_string(doc.blockFirstWord[b]);
    index += "]]";
  }
  index += "],\nparts:[";
  // The words are sorted, so a word can only be in the last part whose first word does not come
  // after it.
  for (std::size_t p = 0; p < partFirst.size(); ++p) index += (p ? "," : "") + JsStringLiteral(partFirst[p]);
  index += "]};\n";
  return write_("search-index.js", index);
}

}  // namespace klv5
