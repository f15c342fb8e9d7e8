// SPDX-License-Identifier: GPL-2.0-or-later
// The text site's search index: its parts, blocks and runs.
#include "tools/export/html/html_search_index.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "tests/support/process.h"

namespace klv5 {
namespace {

// The index's files by name, from a builder that spills its places into a folder of its own.
class IndexFiles {
 public:
  explicit IndexFiles(SearchIndexBuilder::Limits limits = {}) : spill_("search-index"), limits_(limits) {}

  SearchIndexBuilder Builder() {
    return SearchIndexBuilder([this](const std::string& name) { return std::make_unique<File>(&files_[name]); },
                              spill_.path().string(), &error_, limits_);
  }
  std::map<std::string, std::string> Build(const std::vector<std::vector<std::string>>& documents,
                                           std::size_t* runs = nullptr) {
    SearchIndexBuilder index = Builder();
    for (std::size_t d = 0; d < documents.size(); ++d) {
      EXPECT_TRUE(index.StartDocument("d" + std::to_string(d) + ".html", "Doc " + std::to_string(d))) << error_;
      for (const std::string& line : documents[d]) EXPECT_TRUE(index.AddLine(line)) << error_;
    }
    EXPECT_TRUE(index.Finish()) << error_;
    if (runs) *runs = index.runsWritten();
    return files_;
  }
  const std::filesystem::path& spill() const { return spill_.path(); }
  const std::string& error() const { return error_; }

 private:
  // A file's pieces join in the map; a file that is never committed is not there.
  struct File final : SearchIndexBuilder::File {
    explicit File(std::string* text) : text(text) {}
    bool Append(std::string_view piece) override {
      pieces += piece;
      return true;
    }
    bool Commit() override {
      *text = pieces;
      return true;
    }
    std::string* text;
    std::string pieces;
  };
  test::TempDir spill_;
  SearchIndexBuilder::Limits limits_;
  std::map<std::string, std::string> files_;
  std::string error_;
};

std::map<std::string, std::string> BuildIndex(std::size_t partBytes,
                                              const std::vector<std::vector<std::string>>& documents,
                                              std::size_t postingsBytes = SearchPostings::kBudgetBytes) {
  SearchIndexBuilder::Limits limits;
  limits.partBytes = partBytes;
  limits.postingsBytes = postingsBytes;
  limits.runsMerged = 2;
  return IndexFiles(limits).Build(documents);
}

std::size_t FilesIn(const std::filesystem::path& dir) {
  return std::size_t(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

TEST(SearchIndex, SplitsTheSortedWordsIntoPartsThatKeepEachWordWhole) {
  // 600 words of 4 letters in two documents: parts of about 200 bytes hold a few words each.
  std::vector<std::string> first, second;
  for (int i = 0; i < 300; ++i) {
    const std::string word = {char('a' + i % 26), char('a' + i / 26 % 26), 'x', 'y'};
    first.push_back(word + " " + word);
    second.push_back(word);
  }
  // Held in memory, and spilled a few places a run.
  for (const std::size_t postingsBytes : {SearchPostings::kBudgetBytes, std::size_t(600)}) {
    SCOPED_TRACE(postingsBytes);
    const auto files = BuildIndex(200, {first, second}, postingsBytes);
    const std::string& manifest = files.at("search-index.js");
    std::size_t parts = 0;
    while (files.count("search/w" + std::to_string(parts) + ".js")) ++parts;
    EXPECT_GT(parts, 20u);
    // Each part's first word is in the manifest, in order; every word is in one part only.
    std::size_t at = manifest.find("parts:[");
    ASSERT_NE(at, std::string::npos);
    std::map<std::string, int> seen;
    std::string previous;
    for (std::size_t p = 0; p < parts; ++p) {
      const std::string& part = files.at("search/w" + std::to_string(p) + ".js");
      ASSERT_EQ(part.rfind("klv5SearchPart(\"w" + std::to_string(p) + "\",{\"", 0), 0u) << part;
      const std::size_t open = part.find("{\"") + 2;
      const std::string firstWord = part.substr(open, part.find('"', open) - open);
      EXPECT_GT(firstWord, previous);
      previous = firstWord;
      const std::size_t listed = manifest.find("\"" + firstWord + "\"", at);
      EXPECT_NE(listed, std::string::npos) << firstWord;
      at = listed;
      EXPECT_LE(part.size(), 200u + 64u) << part;
      for (std::size_t q = part.find("\n\""); q != std::string::npos; q = part.find("\n\"", q + 1))
        ++seen[part.substr(q + 2, 4)];
      ++seen[firstWord];
    }
    EXPECT_EQ(seen.size(), 300u);
    for (const auto& [word, n] : seen) EXPECT_EQ(n, 1) << word;
    // "baxy" (word 1): document 0 at its words 2 and 3, document 1 at its word 1.
    bool found = false;
    for (std::size_t p = 0; p < parts; ++p)
      found = found ||
              files.at("search/w" + std::to_string(p) + ".js").find("\"baxy\":[0,2,2,1,1,1,1]") != std::string::npos;
    EXPECT_TRUE(found);
  }
}

TEST(SearchIndex, KeepsTheLinesInBlocksAndTheFirstWordOfEachBlock) {
  // 600 lines: blocks of 256, 256 and 88 lines; a blank line holds no word.
  std::vector<std::string> lines;
  for (int i = 0; i < 600; ++i) lines.push_back(i % 2 ? "" : "  two words  ");
  const auto files = BuildIndex(SearchIndexBuilder::kPartBytes, {lines});
  EXPECT_NE(files.at("search-index.js").find("[\"d0.html\",\"Doc 0\",[0,256,512]]"), std::string::npos)
      << files.at("search-index.js");
  ASSERT_TRUE(files.count("search/l0-2.js"));
  EXPECT_FALSE(files.count("search/l0-3.js"));
  const std::string& last = files.at("search/l0-2.js");
  EXPECT_EQ(last.rfind("klv5SearchPart(\"l0-2\",[\"two words\",\n\"\",\n", 0), 0u) << last.substr(0, 80);
  std::size_t lineCount = 0;
  for (const char c : last) lineCount += c == '\n';
  EXPECT_EQ(lineCount, 88u);
}

TEST(SearchIndex, TitlesAndLinesAreScriptStrings) {
  const auto files = BuildIndex(SearchIndexBuilder::kPartBytes, {{"say \"hi\" \\ back"}});
  EXPECT_NE(files.at("search/l0-0.js").find("[\"say \\\"hi\\\" \\\\ back\"]"), std::string::npos)
      << files.at("search/l0-0.js");
  EXPECT_EQ(JsStringLiteral("a\tb\x01"), "\"a\\u0009b\\u0001\"");
}

// Documents of words that come back often (in every document and every run), words that
// come once, words too long to be held in place, a word whose entry is larger than a part, a
// document without words and one without lines.
std::vector<std::vector<std::string>> MixedDocuments() {
  std::mt19937 random(26);
  const std::vector<std::string> common = {
      "the", "of", "pager", "z\u00E9ro", "a", "klv5", "1995", "menu", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
  std::vector<std::vector<std::string>> documents(5);
  int unique = 0;
  for (std::size_t d = 0; d < documents.size(); ++d) {
    if (d == 3) continue;
    for (int line = 0; line < (d == 1 ? 700 : 90); ++line) {
      std::string text;
      for (int w = 0, n = int(random() % 9); w < n; ++w) {
        const unsigned pick = random() % 10;
        text += pick < 5 ? common[random() % common.size()] : pick < 8 ? "once" + std::to_string(unique++) : "the";
        text += random() % 4 ? " " : ", ";
      }
      documents[d].push_back(d == 4 ? "" : text);
    }
  }
  return documents;
}

TEST(SearchIndex, PlacesSpilledInRunsAndMergedMakeTheFilesOfAnIndexHeldInMemory) {
  SearchIndexBuilder::Limits held;
  held.partBytes = 300;
  std::size_t heldRuns = 1;
  const auto documents = MixedDocuments();
  const auto expected = IndexFiles(held).Build(documents, &heldRuns);
  EXPECT_EQ(heldRuns, 0u);
  ASSERT_GT(expected.size(), 20u);
  // Each case: the bytes of places held and the runs merged at once.
  const struct { std::size_t postingsBytes, runsMerged; } cases[] = {{1, 2}, {1, 16}, {200, 3}, {3000, 4}, {40000, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.postingsBytes << " bytes, " << c.runsMerged << " runs merged");
    SearchIndexBuilder::Limits limits = held;
    limits.postingsBytes = c.postingsBytes;
    limits.runsMerged = c.runsMerged;
    IndexFiles index(limits);
    std::size_t runs = 0;
    const auto files = index.Build(documents, &runs);
    // Runs enough that the merge takes them in rounds.
    EXPECT_GT(runs, c.runsMerged + 1);
    EXPECT_EQ(FilesIn(index.spill()), 0u);
    ASSERT_EQ(files.size(), expected.size());
    for (const auto& [name, text] : expected) {
      ASSERT_TRUE(files.count(name)) << name;
      EXPECT_EQ(files.at(name), text) << name;
    }
  }
}

TEST(SearchIndex, ADocumentsPlacesAcrossRunsAreOneListOfTheWord) {
  // "a" at words 0, 2 and 3 of document 0 and word 1 of document 1; "b" at word 1 and word 0.
  const std::vector<std::vector<std::string>> documents = {{"a b a", "a"}, {"b a"}};
  const std::string part = "klv5SearchPart(\"w0\",{\"a\":[0,3,0,2,1,1,1,1],\n\"b\":[0,1,1,1,1,0]});\n";
  for (const std::size_t postingsBytes : {SearchPostings::kBudgetBytes, std::size_t(1), std::size_t(300)}) {
    SCOPED_TRACE(postingsBytes);
    EXPECT_EQ(BuildIndex(SearchIndexBuilder::kPartBytes, documents, postingsBytes).at("search/w0.js"), part);
  }
}

TEST(SearchIndex, AWordLargerThanAPartIsAPartOfItsOwn) {
  // "x" 40,000 times between "a" and "z": its entry is larger than a part and than what a
  // part's text holds before it goes to the file.
  std::string line = "a";
  std::string entry = "\"x\":[0,40000,1";
  for (int i = 1; i < 40000; ++i) {
    line += " x";
    entry += ",1";
  }
  line += " x z";
  entry += "]";
  for (const std::size_t postingsBytes : {SearchPostings::kBudgetBytes, std::size_t(1000)}) {
    SCOPED_TRACE(postingsBytes);
    const auto files = BuildIndex(64, {{line}}, postingsBytes);
    EXPECT_EQ(files.at("search/w0.js"), "klv5SearchPart(\"w0\",{\"a\":[0,1,0]});\n");
    EXPECT_EQ(files.at("search/w1.js"), "klv5SearchPart(\"w1\",{" + entry + "});\n");
    EXPECT_EQ(files.at("search/w2.js"), "klv5SearchPart(\"w2\",{\"z\":[0,1,40001]});\n");
    EXPECT_NE(files.at("search-index.js").find("parts:[\"a\",\"x\",\"z\"]"), std::string::npos);
  }
}

TEST(SearchIndex, ARunThatCannotBeWrittenOrReadSaysWhichAndWhy) {
  SearchIndexBuilder::Limits limits;
  limits.postingsBytes = 1;
  {
    // No spill folder: the first run cannot be made.
    IndexFiles index(limits);
    const std::string missing = (index.spill() / "gone").string();
    std::string error;
    SearchIndexBuilder builder([](const std::string&) { return std::unique_ptr<SearchIndexBuilder::File>(); }, missing,
                               &error, limits);
    ASSERT_TRUE(builder.StartDocument("d.html", "D"));
    EXPECT_FALSE(builder.AddLine("two words"));
    EXPECT_EQ(error.rfind(missing + "/postings-0.run: " + std::strerror(ENOENT), 0), 0u) << error;
  }
  {
    // A file already under a run's name stays as it is.
    IndexFiles index(limits);
    const auto planted = index.spill() / "postings-0.run";
    std::ofstream(planted) << "mine";
    {
      SearchIndexBuilder builder = index.Builder();
      ASSERT_TRUE(builder.StartDocument("d.html", "D"));
      EXPECT_FALSE(builder.AddLine("two words"));
      EXPECT_EQ(index.error().rfind(planted.string() + ": " + std::strerror(EEXIST), 0), 0u) << index.error();
    }
    std::ifstream in(planted);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "mine");
  }
  {
    // Runs cut short on the disk: the merge names the run; the folder is left empty.
    IndexFiles index(limits);
    std::string error;
    {
      SearchIndexBuilder builder = index.Builder();
      ASSERT_TRUE(builder.StartDocument("d.html", "D"));
      for (int i = 0; i < 20; ++i) ASSERT_TRUE(builder.AddLine("word" + std::to_string(i) + " more words"));
      ASSERT_GT(FilesIn(index.spill()), 2u);
      for (const auto& run : std::filesystem::directory_iterator(index.spill()))
        std::filesystem::resize_file(run.path(), std::filesystem::file_size(run.path()) / 2);
      EXPECT_FALSE(builder.Finish());
      error = index.error();
    }
    EXPECT_NE(error.find((index.spill() / "postings-").string()), std::string::npos) << error;
    EXPECT_NE(error.find(": ends too early"), std::string::npos) << error;
    EXPECT_EQ(FilesIn(index.spill()), 0u);
  }
  {
    // An index given up halfway leaves no run behind.
    IndexFiles index(limits);
    {
      SearchIndexBuilder builder = index.Builder();
      ASSERT_TRUE(builder.StartDocument("d.html", "D"));
      for (int i = 0; i < 20; ++i) ASSERT_TRUE(builder.AddLine("word" + std::to_string(i)));
      EXPECT_GT(FilesIn(index.spill()), 2u);
    }
    EXPECT_EQ(FilesIn(index.spill()), 0u);
  }
}

}  // namespace
}  // namespace klv5
