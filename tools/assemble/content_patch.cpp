// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/assemble/content_patch.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "content/content_layout.h"

namespace klv5 {
namespace {

// Finds the bytes in which a content file built from sources differs from an original, keeps them
// as text, and writes them over a later build. DiffContent makes the patch, FormatContentPatch and
// ParseContentPatch turn it into lines and back, and ApplyContentPatch carries it out. A patch has
// one of two forms: runs within articles of matching length, with extras and a gap, or raw records
// that replace everything between the index and the tail. Applying changes sizes first and writes
// the runs last, because tail and article runs are placed in the final layout.
constexpr std::size_t kBytesPerLine = 32;
// Differences closer than this are kept as one run.
constexpr std::size_t kJoinDistance = 8;

// There is no bounds check here: the file must reach past the article index. Slot k + 1 doubles as
// the end of article k.
std::uint32_t IndexSlot(const std::vector<std::uint8_t>& c, int k) {
  const std::size_t at = kArticleIndexOffset + std::size_t(k) * 4;
  return std::uint32_t(c[at]) | std::uint32_t(c[at + 1]) << 8 | std::uint32_t(c[at + 2]) << 16 |
         std::uint32_t(c[at + 3]) << 24;
}

void Put32(std::vector<std::uint8_t>& c, int k, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) c[kArticleIndexOffset + std::size_t(k) * 4 + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// The tail has a fixed size and is found from the end, so it can be located whatever the index
// says. The file must hold at least kTailBytes, or the subtraction wraps.
std::size_t TailStart(const std::vector<std::uint8_t>& c) { return c.size() - kTailBytes; }

// Articles that follow each other from the first record on, in order, and end before the tail.
bool InOrder(const std::vector<std::uint8_t>& c) {
  if (IndexSlot(c, 0) != kArticleRecordsOffset) return false;
  // Equal neighbours pass: an empty article starts where the next one does.
  for (int k = 0; k + 1 < kArticleSlots; ++k)
    if (IndexSlot(c, k + 1) < IndexSlot(c, k)) return false;
  // The last slot is where the last article ends. It may lie short of the tail; the bytes between
  // the two are the gap.
  return IndexSlot(c, kArticleSlots - 1) <= TailStart(c);
}

// Splits the bytes into lines that carry their own offsets, so each can be read back as a run by
// itself. With `back` the offsets shrink towards the article's end: 40 bytes that start 160 before
// it become a line at -160 with 32 bytes and one at -128 with 8. No bytes give no line.
void AddLines(std::string& out, const std::string& lead, const std::vector<std::uint8_t>& bytes, std::uint32_t offset,
              bool withOffset, bool back = false) {
  static const char* hex = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); i += kBytesPerLine) {
    out += lead;
    if (withOffset) out += back ? " -" + std::to_string(offset - i) : " " + std::to_string(offset + i);
    out += ' ';
    for (std::size_t j = i; j < std::min(bytes.size(), i + kBytesPerLine); ++j) {
      out += hex[bytes[j] >> 4];
      out += hex[bytes[j] & 15];
    }
    out += '\n';
  }
}

// The runs where `b` differs from `a` over [from, from + n), with offsets counted from `from`.
void DiffRange(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, PatchRun::Place place, int article,
               std::vector<PatchRun>& runs) {
  std::size_t i = 0;
  while (i < n) {
    if (a[i] == b[i]) {
      ++i;
      continue;
    }
    // `end` stays just past the last differing byte while `same` counts the equal bytes since
    // then. Differences at 3 and 11 have seven equal bytes between them and become one run from 3
    // to 11; at 3 and 12 there are eight, which closes the first run after a single byte.
    std::size_t end = i + 1, same = 0;
    for (std::size_t j = end; j < n && same < kJoinDistance; ++j) {
      if (a[j] != b[j]) {
        end = j + 1;
        same = 0;
      } else {
        ++same;
      }
    }
    PatchRun run;
    run.place = place;
    run.article = article;
    run.offset = std::uint32_t(i);
    // The bytes come from `b`, the wanted content. Equal bytes caught inside a joined run are
    // written again without changing anything.
    run.bytes.assign(b + i, b + end);
    runs.push_back(std::move(run));
    i = end;
  }
}

std::optional<std::vector<std::uint8_t>> Hex(std::string_view text) {
  if (text.size() % 2) return std::nullopt;
  std::vector<std::uint8_t> out;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(std::uint8_t(hi << 4 | lo));
  }
  return out;
}

std::optional<std::uint32_t> Number(std::string_view text) {
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum, so the range needs
  // checking only once, after the loop.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + std::uint64_t(c - '0');
  }
  if (v > 0xFFFFFFFFu) return std::nullopt;
  return std::uint32_t(v);
}

// Inserts each article's extra bytes at its end and moves the later index slots along.
bool AddExtras(std::vector<std::uint8_t>& c, const std::map<int, std::vector<std::uint8_t>>& extras) {
  if (!InOrder(c)) return false;
  std::uint64_t added = 0;
  for (const auto& [k, bytes] : extras) added += bytes.size();
  // Both refusals come before the first insertion, so a false return leaves the file as it was.
  if (c.size() + added > kMaxContentSize) return false;
  for (auto it = extras.rbegin(); it != extras.rend(); ++it) {
    const auto& [k, bytes] = *it;
    const std::uint32_t end = IndexSlot(c, k + 1);
    c.insert(c.begin() + end, bytes.begin(), bytes.end());
    // Shifting the slots at once keeps the index true for the next insertion. Five extra bytes for
    // an article 0 of 160 bytes go in at 49345, and slot 1 and those after it rise by 5.
    for (int j = k + 1; j < kArticleSlots; ++j) Put32(c, j, IndexSlot(c, j) + std::uint32_t(bytes.size()));
  }
  return true;
}

}  // namespace

std::string FormatContentPatch(const ContentPatch& patch) {
  std::string out =
      "# Bytes of the content file that the other sources do not express; klvpack build writes\n"
      "# them over what those give. head: from the start of the file; article N: from its first\n"
      "# byte; tail: from the intro picture's palette on; extra N: bytes added at the end of\n"
      "# article N; gap: bytes after the last article.\n";
  for (const PatchRun& r : patch.runs) {
    switch (r.place) {
      case PatchRun::Place::Head: AddLines(out, "head", r.bytes, r.offset, true); break;
      case PatchRun::Place::Article:
        AddLines(out, "article " + std::to_string(r.article), r.bytes, r.offset, true, r.fromEnd);
        break;
      case PatchRun::Place::Tail: AddLines(out, "tail", r.bytes, r.offset, true); break;
    }
  }
  for (const auto& [k, bytes] : patch.extras) AddLines(out, "extra " + std::to_string(k), bytes, 0, false);
  AddLines(out, "gap", patch.gap, 0, false);
  if (patch.records) AddLines(out, "records", *patch.records, 0, false);
  return out;
}

std::optional<ContentPatch> ParseContentPatch(std::string_view text, std::string* error) {
  ContentPatch patch;
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Steps over the newline. When the last line has none, this goes past the text's size and ends
    // the loop.
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == ' ' || line[i] == '\t') {
        ++i;
        continue;
      }
      // A # opens a comment only where a word would start; inside a word it stays part of it and
      // then fails as a number or as hex.
      if (line[i] == '#') break;
      const std::size_t j = std::min(line.find_first_of(" \t", i), line.size());
      words.push_back(line.substr(i, j - i));
      i = j;
    }
    if (words.empty()) continue;
    auto fail = [&](const std::string& what) -> std::optional<ContentPatch> {
      if (error) *error = std::to_string(lineNo) + ": " + what;
      return std::nullopt;
    };
    const std::string_view kind = words[0];
    // The counts include the keyword: an article line has number, offset and bytes, a gap or
    // records line only bytes.
    const std::size_t want = kind == "article" ? 4 : (kind == "head" || kind == "tail" || kind == "extra") ? 3 : 2;
    if (kind != "article" && kind != "head" && kind != "tail" && kind != "extra" && kind != "gap" && kind != "records")
      return fail("'" + std::string(kind) + "' is not head, article, tail, extra, gap or records");
    if (words.size() != want) return fail(std::string(kind) + " takes " + std::to_string(want - 1) + " fields");
    const auto bytes = Hex(words.back());
    if (!bytes) return fail("the bytes must be pairs of hexadecimal digits");
    if (kind == "extra") {
      const auto k = Number(words[1]);
      if (!k || *k >= std::uint32_t(kMaxArticles)) return fail("the article number must be 0 to 48");
      // Lines for the same article are joined in the order they appear, which puts back together
      // what was split for writing. Gap and records lines work the same way.
      auto& extra = patch.extras[int(*k)];
      extra.insert(extra.end(), bytes->begin(), bytes->end());
      continue;
    }
    if (kind == "gap") {
      patch.gap.insert(patch.gap.end(), bytes->begin(), bytes->end());
      continue;
    }
    if (kind == "records") {
      if (!patch.records) patch.records.emplace();
      patch.records->insert(patch.records->end(), bytes->begin(), bytes->end());
      continue;
    }
    PatchRun run;
    run.bytes = *bytes;
    if (kind == "article") {
      const auto k = Number(words[1]);
      if (!k || *k >= std::uint32_t(kMaxArticles)) return fail("the article number must be 0 to 48");
      run.place = PatchRun::Place::Article;
      run.article = int(*k);
    } else {
      run.place = kind == "head" ? PatchRun::Place::Head : PatchRun::Place::Tail;
    }
    std::string_view at = words[want - 2];
    // A leading minus marks an offset counted back from the article's end; Number takes digits
    // only, so the sign has to go first.
    if (kind == "article" && !at.empty() && at[0] == '-') {
      run.fromEnd = true;
      at.remove_prefix(1);
    }
    const auto offset = Number(at);
    if (!offset) return fail("the offset must be a whole number");
    run.offset = *offset;
    // A run lies inside the largest content file: from an article's end it reaches back no
    // further than its own length, from a start no further than that file's end.
    if (run.fromEnd ? run.bytes.size() > run.offset : std::uint64_t(run.offset) + run.bytes.size() > kMaxContentSize)
      return fail(run.fromEnd ? "a run " + std::to_string(run.offset) + " bytes before the end holds at most " +
                                    std::to_string(run.offset) + " bytes"
                              : "the run goes past the end of the largest content file");
    patch.runs.push_back(std::move(run));
  }
  return patch;
}

// A false return can come after extras were inserted or some runs written, so the caller must not
// go on using `content` then.
bool ApplyContentPatch(std::vector<std::uint8_t>& content, const ContentPatch& patch, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  // The index reads and the tail arithmetic below rely on this minimum size.
  if (content.size() < kMinContentSize) return fail("the content file is shorter than its fixed parts");
  if (!patch.extras.empty()) {
    if (patch.records) return fail("extra bytes cannot go with records, which replace the articles");
    if (!AddExtras(content, patch.extras))
      return fail("extra bytes go with articles in order, as the build lays them out");
  }
  std::array<std::uint32_t, kArticleSlots> index{};
  // The index is copied after the extras have moved it and before any run is written. Head runs
  // may overwrite the index in `content`, yet article runs must still be placed by the layout the
  // build gave.
  for (int k = 0; k < kArticleSlots; ++k) index[std::size_t(k)] = IndexSlot(content, k);
  if (patch.records) {
    if (!patch.runs.empty() && std::any_of(patch.runs.begin(), patch.runs.end(),
                                           [](const PatchRun& r) { return r.place == PatchRun::Place::Article; }))
      return fail("article runs cannot go with records, which replace the articles");
    // The head keeps its old index here; head runs later put in the slots that fit the new
    // records.
    std::vector<std::uint8_t> out(content.begin(), content.begin() + kArticleRecordsOffset);
    out.insert(out.end(), patch.records->begin(), patch.records->end());
    out.insert(out.end(), content.end() - kTailBytes, content.end());
    content = std::move(out);
  } else if (!patch.gap.empty()) {
    // The gap goes in behind the last article, so no index slot has to move.
    content.insert(content.end() - kTailBytes, patch.gap.begin(), patch.gap.end());
  }
  if (content.size() > kMaxContentSize) return fail("the patched content file would be 2 GiB or more");
  for (const PatchRun& r : patch.runs) {
    // Added in 64 bits, so that a large offset cannot wrap round and pass the checks below.
    const std::uint64_t end = std::uint64_t(r.offset) + r.bytes.size();
    std::size_t at = r.offset;
    switch (r.place) {
      case PatchRun::Place::Head:
        if (end > kArticleRecordsOffset)
          return fail("head " + std::to_string(r.offset) + ": runs past the article index");
        break;
      case PatchRun::Place::Tail:
        if (end > kTailBytes) return fail("tail " + std::to_string(r.offset) + ": runs past the end of the file");
        at = content.size() - kTailBytes + r.offset;
        break;
      case PatchRun::Place::Article: {
        const std::uint32_t start = index[std::size_t(r.article)], stop = index[std::size_t(r.article) + 1];
        // Slots that run backwards count as an empty article, so a run with any bytes in it is
        // refused.
        const std::uint32_t length = stop < start ? 0 : stop - start;
        const std::string place =
            "article " + std::to_string(r.article) + (r.fromEnd ? " -" : " ") + std::to_string(r.offset);
        if (r.fromEnd ? (r.offset > length || r.bytes.size() > r.offset) : end > length)
          return fail(place + ": runs outside the article's " + std::to_string(length) + " bytes");
        // For an article from 49185 to 49505, offset -160 gives 49345, the start of its second
        // 160-byte line.
        at = r.fromEnd ? stop - r.offset : start + r.offset;
        break;
      }
    }
    std::memcpy(&content[at], r.bytes.data(), r.bytes.size());
  }
  return true;
}

ContentPatch DiffContent(const std::vector<std::uint8_t>& sourcesBuilt, const std::vector<std::uint8_t>& original) {
  ContentPatch patch;
  // An article the sources give whole lines of, short of the original's few more bytes:
  // those bytes are extra.
  std::vector<std::uint8_t> built = sourcesBuilt;
  if (InOrder(original) && InOrder(built)) {
    for (int k = 0; k < kMaxArticles; ++k) {
      const std::uint32_t o = IndexSlot(original, k), n = IndexSlot(original, k + 1) - o;
      const std::uint32_t b = IndexSlot(built, k + 1) - IndexSlot(built, k);
      // With 165 bytes in the original and 160 in the build, the remainder is 5 and the whole
      // lines agree, so the last 5 bytes become extra. Any other difference in length is left for
      // the check below.
      if (n % kArticleLineBytes != 0 && b == n - n % kArticleLineBytes)
        patch.extras[k].assign(original.begin() + o + b, original.begin() + o + n);
    }
    // The same insertion that applying will do, so the runs are compared against the layout they
    // will later meet.
    AddExtras(built, patch.extras);
  }
  bool sameArticles = InOrder(original) && InOrder(built);
  for (int k = 0; sameArticles && k + 1 < kArticleSlots; ++k)
    sameArticles = IndexSlot(original, k + 1) - IndexSlot(original, k) == IndexSlot(built, k + 1) - IndexSlot(built, k);
  // The build must have no gap of its own, since a patch can only add gap bytes, not replace them.
  sameArticles = sameArticles && IndexSlot(built, kArticleSlots - 1) == TailStart(built);
  DiffRange(built.data(), original.data(), kArticleRecordsOffset, PatchRun::Place::Head, 0, patch.runs);
  if (sameArticles) {
    for (int k = 0; k < kMaxArticles; ++k) {
      const std::uint32_t b = IndexSlot(built, k), o = IndexSlot(original, k), n = IndexSlot(built, k + 1) - b;
      // The last line is counted from the end, so that it follows the article when it grows.
      const std::uint32_t body = n >= kArticleLineBytes ? n - kArticleLineBytes : 0;
      DiffRange(&built[b], &original[o], body, PatchRun::Place::Article, k, patch.runs);
      const std::size_t first = patch.runs.size();
      DiffRange(&built[b + body], &original[o + body], n - body, PatchRun::Place::Article, k, patch.runs);
      for (std::size_t i = first; i < patch.runs.size(); ++i) {
        patch.runs[i].fromEnd = true;
        // DiffRange counted from the start of the last line; this turns it into the distance from
        // the article's end. In an article of 320 bytes `body` is 160, and a difference 10 bytes
        // into the last line gets 320 - 160 - 10 = 150.
        patch.runs[i].offset = n - body - patch.runs[i].offset;
      }
    }
    patch.gap.assign(original.begin() + IndexSlot(original, kArticleSlots - 1), original.end() - kTailBytes);
  } else {
    // Extras and runs gathered so far belong to the other form, and applying refuses extras
    // together with records. `built` may already hold inserted extras, so the comparison starts
    // again from the untouched build.
    patch.extras.clear();
    patch.runs.clear();
    built = sourcesBuilt;
    // The range includes the article index, so slots that differ become head runs and match the
    // records taken over whole.
    DiffRange(built.data(), original.data(), kArticleRecordsOffset, PatchRun::Place::Head, 0, patch.runs);
    patch.records.emplace(original.begin() + kArticleRecordsOffset, original.end() - kTailBytes);
  }
  // Each tail is found from its own file's end, so the two files may differ in length.
  DiffRange(&built[TailStart(built)], &original[TailStart(original)], kTailBytes, PatchRun::Place::Tail, 0, patch.runs);
  return patch;
}

}  // namespace klv5
