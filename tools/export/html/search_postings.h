// SPDX-License-Identifier: GPL-2.0-or-later
// The search index's postings: every place of every word of a text (the document and the
// word's number in it), taken in the text's order and given back word by word in sorted
// order. They are held in memory up to a budget; past it, what is held is sorted and written
// as a run to a file in a folder of the caller's, and at the end the runs are merged, a few at
// a time, reading each a buffer at a time. Memory stays within the budget and the merge's
// buffers however long the text and however many its words. The run files are removed as
// they are merged, and whatever is left when the postings are destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace klv5 {

// What a merge gives: for each word in sorted order, Word, then for each document that holds
// it (in order) Document with the number of its places there, then that many Places (word
// numbers, rising), then EndWord. A false answer stops the merge.
class PostingsVisitor {
 public:
  virtual ~PostingsVisitor() = default;
  virtual bool Word(std::string_view word) = 0;
  virtual bool Document(std::uint32_t document, std::uint32_t places) = 0;
  virtual bool Place(std::uint32_t at) = 0;
  virtual bool EndWord() = 0;
};

class SearchPostings {
 public:
  static constexpr std::size_t kBudgetBytes = std::size_t(32) << 20;
  static constexpr std::size_t kRunsMerged = 16;  // the most runs one merge reads at once

  // `spillDir` is the folder for the runs, which exists; `error` takes the reason of a
  // failure ("FILE: reason"), which the calls answer with false.
  SearchPostings(std::string spillDir, std::string* error, std::size_t budgetBytes = kBudgetBytes,
                 std::size_t runsMerged = kRunsMerged);
  ~SearchPostings();
  SearchPostings(const SearchPostings&) = delete;
  SearchPostings& operator=(const SearchPostings&) = delete;

  // A place of `word`. Places come in the text's order: by document, then by word number.
  bool Add(std::string_view word, std::uint32_t document, std::uint32_t at);
  // Gives every word's places to `out`, then holds none. Runs not yet merged are merged.
  bool Merge(PostingsVisitor& out);

  // The runs written so far, merged ones included.
  std::size_t runsWritten() const { return runsWritten_; }

 private:
  // Each word's places in memory, packed: a place in the document of the one before as
  // varint(2 x distance), else varint(2 x documents on + 1) and varint(word number).
  struct Places {
    std::string packed;
    std::uint32_t document = 0, at = 0;
    bool any = false;
  };
  bool FromMemory(PostingsVisitor& out);
  bool Spill();
  bool MergeRuns(const std::vector<std::string>& runs, PostingsVisitor& out);
  std::string NewRunPath();
  void Forget();

  std::string spillDir_;
  std::string* error_;
  std::size_t budget_, runsMerged_;
  std::unordered_map<std::string, Places> places_;
  std::size_t held_ = 0;           // bytes the places in memory take, about
  std::vector<std::string> runs_;  // the runs not yet merged, oldest first
  std::size_t runsWritten_ = 0;
};

}  // namespace klv5
