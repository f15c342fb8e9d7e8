// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/export/html/search_postings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <queue>

namespace klv5 {
namespace {

// A word in memory besides its text and places: the map's node and bucket, the pointer that
// sorts it.
constexpr std::size_t kWordBytes = 128;
// A run file's buffer, for writing and for each run a merge reads.
constexpr std::size_t kBufferBytes = 64 * 1024;

void AppendVarint(std::string& out, std::uint64_t value) {
  for (; value >= 0x80; value >>= 7) out += char(0x80 | (value & 0x7F));
  out += char(value);
}

std::uint64_t ReadVarint(const std::string& in, std::size_t& i) {
  std::uint64_t value = 0;
  for (int shift = 0; i < in.size(); shift += 7) {
    const auto byte = static_cast<unsigned char>(in[i++]);
    value |= std::uint64_t(byte & 0x7F) << shift;
    if (!(byte & 0x80)) break;
  }
  return value;
}

std::size_t HeapBytes(const std::string& text) { return text.capacity() > 15 ? text.capacity() + 1 : 0; }

// A run file, as a visitor: for each word varint(length) and its bytes, for each of its
// documents varint(document + 1), varint(places) and the places (the first as it is, each
// after it as its distance from the one before), then varint(0); after the last word,
// varint(0).
class RunWriter final : public PostingsVisitor {
 public:
  RunWriter(std::string path, std::string* error) : path_(std::move(path)), error_(error) {}
  ~RunWriter() override {
    if (fd_ >= 0) close(fd_);
  }
  RunWriter(const RunWriter&) = delete;
  RunWriter& operator=(const RunWriter&) = delete;

  bool Open() {
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    return fd_ >= 0 || Fail(errno);
  }
  bool Word(std::string_view word) override {
    AppendVarint(buffer_, word.size());
    buffer_ += word;
    return Flushed();
  }
  bool Document(std::uint32_t document, std::uint32_t places) override {
    AppendVarint(buffer_, std::uint64_t(document) + 1);
    AppendVarint(buffer_, places);
    first_ = true;
    return true;
  }
  bool Place(std::uint32_t at) override {
    AppendVarint(buffer_, first_ ? at : at - last_);
    first_ = false;
    last_ = at;
    return Flushed();
  }
  bool EndWord() override {
    AppendVarint(buffer_, 0);
    return Flushed();
  }
  // Ends the run and closes its file.
  bool Close() {
    AppendVarint(buffer_, 0);
    if (!Flush()) return false;
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0 || Fail(errno);
  }

 private:
  bool Flushed() { return buffer_.size() < kBufferBytes || Flush(); }
  bool Flush() {
    for (std::size_t done = 0; done < buffer_.size();) {
      const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Fail(n < 0 ? errno : ENOSPC);
      done += std::size_t(n);
    }
    buffer_.clear();
    return true;
  }
  bool Fail(int code) {
    if (error_)
      *error_ = path_ + ": " + std::strerror(code) + " (the search index's words, sorted in parts while it is made)";
    return false;
  }

  std::string path_;
  std::string* error_;
  int fd_ = -1;
  std::string buffer_;
  bool first_ = true;
  std::uint32_t last_ = 0;
};

// A run file read a buffer at a time, a word and a document at a time.
class RunReader {
 public:
  RunReader(std::string path, std::string* error) : path_(std::move(path)), error_(error) {}
  ~RunReader() {
    if (fd_ >= 0) close(fd_);
  }
  RunReader(const RunReader&) = delete;
  RunReader& operator=(const RunReader&) = delete;

  bool Open() {
    fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) return Fail(std::strerror(errno));
    buffer_.resize(kBufferBytes);
    return true;
  }

  // The next word into word(); false at the run's end (ended() then says so) or on a fault.
  bool NextWord() {
    std::uint64_t length = 0;
    if (!Varint(&length)) return false;
    if (length == 0) {
      ended_ = true;
      return false;
    }
    if (length > 64 * 1024) return Fail("damaged");
    word_.resize(std::size_t(length));
    for (char& c : word_)
      if (!Byte(&c)) return false;
    pending_ = wordDone_ = false;
    return true;
  }
  const std::string& word() const { return word_; }
  bool ended() const { return ended_; }

  // The current word's next document and its count of places, read ahead where it has not
  // been taken yet; false when the word has no more (wordDone() then says so) or on a fault.
  bool PeekDocument(std::uint32_t* document, std::uint32_t* places) {
    if (!pending_) {
      if (wordDone_ || failed_) return false;
      std::uint64_t d = 0, n = 0;
      if (!Varint(&d)) return false;
      if (d == 0) {
        wordDone_ = true;
        return false;
      }
      if (!Varint(&n)) return false;
      if (d - 1 > UINT32_MAX || n == 0 || n > UINT32_MAX) return Fail("damaged");
      document_ = std::uint32_t(d - 1);
      places_ = std::uint32_t(n);
      pending_ = true;
    }
    *document = document_;
    *places = places_;
    return true;
  }
  bool wordDone() const { return wordDone_; }
  // Gives the places of the document PeekDocument read to `out`.
  bool TakePlaces(PostingsVisitor& out) {
    pending_ = false;
    std::uint64_t at = 0;
    for (std::uint32_t i = 0; i < places_; ++i) {
      std::uint64_t step = 0;
      if (!Varint(&step)) return false;
      at = i ? at + step : step;
      if (at > UINT32_MAX) return Fail("damaged");
      if (!out.Place(std::uint32_t(at))) return false;
    }
    return true;
  }

 private:
  bool Byte(char* c) {
    if (at_ == end_) {
      ssize_t n;
      do n = read(fd_, buffer_.data(), buffer_.size());
      while (n < 0 && errno == EINTR);
      if (n < 0) return Fail(std::strerror(errno));
      if (n == 0) return Fail("ends too early");
      at_ = 0;
      end_ = std::size_t(n);
    }
    *c = buffer_[at_++];
    return true;
  }
  bool Varint(std::uint64_t* value) {
    *value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      char c = 0;
      if (!Byte(&c)) return false;
      const auto byte = static_cast<unsigned char>(c);
      *value |= std::uint64_t(byte & 0x7F) << shift;
      if (!(byte & 0x80)) return true;
    }
    return Fail("damaged");
  }
  bool Fail(const char* why) {
    failed_ = true;
    if (error_) *error_ = path_ + ": " + why + " (the search index's words, sorted in parts while it is made)";
    return false;
  }

  std::string path_;
  std::string* error_;
  int fd_ = -1;
  std::vector<char> buffer_;
  std::size_t at_ = 0, end_ = 0;
  std::string word_;
  bool ended_ = false, wordDone_ = false, pending_ = false, failed_ = false;
  std::uint32_t document_ = 0, places_ = 0;
};

}  // namespace

SearchPostings::SearchPostings(std::string spillDir, std::string* error, std::size_t budgetBytes,
                               std::size_t runsMerged)
    : spillDir_(std::move(spillDir)),
      error_(error),
      budget_(budgetBytes),
      runsMerged_(std::max<std::size_t>(runsMerged, 2)) {}

SearchPostings::~SearchPostings() {
  for (const std::string& run : runs_) unlink(run.c_str());
}

bool SearchPostings::Add(std::string_view word, std::uint32_t document, std::uint32_t at) {
  auto [entry, added] = places_.try_emplace(std::string(word));
  Places& places = entry->second;
  if (added) held_ += kWordBytes + HeapBytes(entry->first);
  const std::size_t before = HeapBytes(places.packed);
  if (places.any && places.document == document) {
    AppendVarint(places.packed, std::uint64_t(at - places.at) * 2);
  } else {
    AppendVarint(places.packed, std::uint64_t(document - (places.any ? places.document : 0)) * 2 + 1);
    AppendVarint(places.packed, at);
  }
  places.document = document;
  places.at = at;
  places.any = true;
  held_ += HeapBytes(places.packed) - before;
  return held_ < budget_ || Spill();
}

bool SearchPostings::FromMemory(PostingsVisitor& out) {
  std::vector<const decltype(places_)::value_type*> words;
  words.reserve(places_.size());
  for (const auto& entry : places_) words.push_back(&entry);
  std::sort(words.begin(), words.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  for (const auto* word : words) {
    if (!out.Word(word->first)) return false;
    const std::string& packed = word->second.packed;
    std::uint32_t document = 0;
    for (std::size_t i = 0; i < packed.size();) {
      document += std::uint32_t(ReadVarint(packed, i) >> 1);
      // The document's places run to the next mark of a document (an odd varint, whose first
      // byte is odd) or to the end.
      const std::size_t first = i;
      ReadVarint(packed, i);
      std::uint32_t count = 1;
      for (; i < packed.size() && !(packed[i] & 1); ++count) ReadVarint(packed, i);
      if (!out.Document(document, count)) return false;
      std::size_t k = first;
      auto at = std::uint32_t(ReadVarint(packed, k));
      if (!out.Place(at)) return false;
      while (k < i) {
        at += std::uint32_t(ReadVarint(packed, k) >> 1);
        if (!out.Place(at)) return false;
      }
    }
    if (!out.EndWord()) return false;
  }
  return true;
}

std::string SearchPostings::NewRunPath() { return spillDir_ + "/postings-" + std::to_string(runsWritten_++) + ".run"; }

void SearchPostings::Forget() {
  decltype(places_)().swap(places_);  // the buckets as well
  held_ = 0;
}

bool SearchPostings::Spill() {
  if (places_.empty()) return true;
  const std::string path = NewRunPath();
  RunWriter run(path, error_);
  if (!run.Open()) return false;
  runs_.push_back(path);
  if (!FromMemory(run) || !run.Close()) return false;
  Forget();
  return true;
}

bool SearchPostings::MergeRuns(const std::vector<std::string>& runs, PostingsVisitor& out) {
  std::vector<std::unique_ptr<RunReader>> readers;
  for (const std::string& path : runs) {
    readers.push_back(std::make_unique<RunReader>(path, error_));
    if (!readers.back()->Open()) return false;
  }
  // The runs at their next word, the least word first and, of one word, the oldest run.
  auto later = [&](std::size_t a, std::size_t b) {
    const int order = readers[a]->word().compare(readers[b]->word());
    return order != 0 ? order > 0 : a > b;
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> next(later);
  for (std::size_t r = 0; r < readers.size(); ++r) {
    if (readers[r]->NextWord()) next.push(r);
    else if (!readers[r]->ended()) return false;
  }
  std::vector<std::size_t> holding;  // the runs that hold the word, oldest first
  while (!next.empty()) {
    holding.clear();
    const std::size_t least = next.top();
    do {
      holding.push_back(next.top());
      next.pop();
    } while (!next.empty() && readers[next.top()]->word() == readers[least]->word());
    std::sort(holding.begin(), holding.end());
    if (!out.Word(readers[least]->word())) return false;
    for (std::size_t h = 0; h < holding.size(); ++h) {
      RunReader& run = *readers[holding[h]];
      std::uint32_t document = 0, count = 0;
      while (run.PeekDocument(&document, &count)) {
        // A document that one run ends with may go on in the runs after it: its places in
        // all of them are one list.
        std::uint32_t total = count;
        std::size_t last = h + 1;
        for (std::uint32_t d = 0, n = 0;
             last < holding.size() && readers[holding[last]]->PeekDocument(&d, &n) && d == document; ++last)
          total += n;
        if (!out.Document(document, total)) return false;
        if (!run.TakePlaces(out)) return false;
        for (std::size_t o = h + 1; o < last; ++o)
          if (!readers[holding[o]]->TakePlaces(out)) return false;
      }
      if (!run.wordDone()) return false;
    }
    if (!out.EndWord()) return false;
    for (const std::size_t r : holding) {
      if (readers[r]->NextWord()) next.push(r);
      else if (!readers[r]->ended()) return false;
    }
  }
  return true;
}

bool SearchPostings::Merge(PostingsVisitor& out) {
  if (runs_.empty()) {
    const bool ok = FromMemory(out);
    Forget();
    return ok;
  }
  if (!Spill()) return false;
  // Runs merged a few at a time into longer ones, in their order, until one merge takes them all.
  while (runs_.size() > runsMerged_) {
    std::vector<std::string> merged;
    for (std::size_t first = 0; first < runs_.size(); first += runsMerged_) {
      const std::vector<std::string> group(runs_.begin() + long(first),
                                           runs_.begin() + long(std::min(first + runsMerged_, runs_.size())));
      const std::string path = NewRunPath();
      RunWriter run(path, error_);
      const bool opened = run.Open();
      if (opened) merged.push_back(path);
      const bool ok = opened && MergeRuns(group, run) && run.Close();
      for (const std::string& done : group) unlink(done.c_str());
      if (!ok) {
        // What is left to remove: the runs not yet merged and the ones made.
        runs_.erase(runs_.begin(), runs_.begin() + long(first + group.size()));
        runs_.insert(runs_.end(), merged.begin(), merged.end());
        return false;
      }
    }
    runs_ = std::move(merged);
  }
  const bool ok = MergeRuns(runs_, out);
  for (const std::string& run : runs_) unlink(run.c_str());
  runs_.clear();
  return ok;
}

}  // namespace klv5
