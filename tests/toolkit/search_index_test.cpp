// SPDX-License-Identifier: GPL-2.0-or-later
// The text site's search index: its words are Unicode's letters and digits of code page 437
// (as the site's script reads them), and its parts split the sorted words at a size while
// every word keeps all its places.
#include "tools/html_search_index.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/render/cp437.h"
#include "tools/search_words.h"

namespace klv5 {
namespace {

// Which of the 256 codes show a letter or a digit, by Unicode's categories L and N of the
// characters they show (as JavaScript's /[\p{L}\p{N}]/u tells them), 32 codes a row.
constexpr const char* kWordCodes[8] = {
    "00000000000000000000000000000000", "00000000000000001111111111000000",
    "01111111111111111111111111100000", "01111111111111111111111111100000",
    "11111111111111111111111111100001", "11111111000110000000000000000000",
    "00000000000000000000000000000000", "11111111111101100000000000001100",
};

TEST(SearchWords, LettersAndDigitsAreUnicodesForEveryCodeOfCodePage437) {
  for (int code = 0; code < 256; ++code) {
    const bool expected = kWordCodes[code / 32][code % 32] == '1';
    EXPECT_EQ(IsSearchWordCharacter(Cp437ToUnicode(std::uint8_t(code))), expected) << std::hex << code;
  }
}

TEST(SearchWords, SplitsAtEverythingElseAndKeepsWordsOfOneCharacter) {
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"Ansi/2 style", {"ansi", "2", "style"}},
      {"issue 5 of KLV5.DAT", {"issue", "5", "of", "klv5", "dat"}},
      {"  a \u00B7 b\u2550c  ", {"a", "b", "c"}},
      {"CAF\u00C9 caf\u00E9 \u00C7a \u00DCber", {"caf\u00E9", "caf\u00E9", "\u00E7a", "\u00FCber"}},
      {"\u03A3\u03C3 \u00BD\u00B2 x\u00D7y", {"\u03C3\u03C3", "\u00BD\u00B2", "x", "y"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SearchWords(c.text), c.words) << c.text;
}

// The index's files by name.
std::map<std::string, std::string> BuildIndex(std::size_t partBytes, const std::vector<std::vector<std::string>>& documents) {
  std::map<std::string, std::string> files;
  SearchIndexBuilder index([&](const std::string& name, const std::string& text) {
    files[name] += text;
    return true;
  }, partBytes);
  for (std::size_t d = 0; d < documents.size(); ++d) {
    EXPECT_TRUE(index.StartDocument("d" + std::to_string(d) + ".html", "Doc " + std::to_string(d)));
    for (const std::string& line : documents[d]) EXPECT_TRUE(index.AddLine(line));
  }
  EXPECT_TRUE(index.Finish());
  return files;
}

TEST(SearchIndex, SplitsTheSortedWordsIntoPartsThatKeepEachWordWhole) {
  // 600 words of 4 letters in two documents: parts of about 200 bytes hold a few words each.
  std::vector<std::string> first, second;
  for (int i = 0; i < 300; ++i) {
    const std::string word = {char('a' + i % 26), char('a' + i / 26 % 26), 'x', 'y'};
    first.push_back(word + " " + word);
    second.push_back(word);
  }
  const auto files = BuildIndex(200, {first, second});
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
    for (std::size_t q = part.find("\n\""); q != std::string::npos; q = part.find("\n\"", q + 1)) ++seen[part.substr(q + 2, 4)];
    ++seen[firstWord];
  }
  EXPECT_EQ(seen.size(), 300u);
  for (const auto& [word, n] : seen) EXPECT_EQ(n, 1) << word;
  // "baxy" (word 1): document 0 at its words 2 and 3, document 1 at its word 1.
  bool found = false;
  for (std::size_t p = 0; p < parts; ++p)
    found = found || files.at("search/w" + std::to_string(p) + ".js").find("\"baxy\":[0,2,2,1,1,1,1]") != std::string::npos;
  EXPECT_TRUE(found);
}

TEST(SearchIndex, KeepsTheLinesInBlocksAndTheFirstWordOfEachBlock) {
  // 600 lines: blocks of 256, 256 and 88 lines; a blank line holds no word.
  std::vector<std::string> lines;
  for (int i = 0; i < 600; ++i) lines.push_back(i % 2 ? "" : "  two words  ");
  const auto files = BuildIndex(SearchIndexBuilder::kPartBytes, {lines});
  EXPECT_NE(files.at("search-index.js").find("[\"d0.html\",\"Doc 0\",[0,256,512]]"), std::string::npos) << files.at("search-index.js");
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
  EXPECT_NE(files.at("search/l0-0.js").find("[\"say \\\"hi\\\" \\\\ back\"]"), std::string::npos) << files.at("search/l0-0.js");
  EXPECT_EQ(JsStringLiteral("a\tb\x01"), "\"a\\u0009b\\u0001\"");
}

}  // namespace
}  // namespace klv5
