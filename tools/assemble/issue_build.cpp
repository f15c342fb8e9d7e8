// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/assemble/issue_build.h"

#include <toml++/toml.h>
#include <filesystem>
#include <map>

#include "content/content_layout.h"
#include "platform/host/host_files.h"
#include "platform/render/cp437.h"
#include "tools/assemble/content_builder.h"
#include "tools/assemble/content_patch.h"
#include "tools/formats/ansi_art.h"
#include "tools/formats/indexed_picture.h"
#include "tools/formats/issue_names.h"
#include "tools/formats/issue_notes.h"
#include "tools/formats/issue_sources.h"
#include "tools/formats/lzhuf_encoder.h"
#include "tools/formats/manifest_schema.h"
#include "tools/formats/module_source.h"
#include "tools/formats/nearest_name.h"
#include "tools/formats/pager_bar_glyphs.h"
#include "tools/formats/psf_font.h"
#include "tools/formats/source_limits.h"
#include "tools/formats/text_encoding.h"
#include "tools/formats/toml_syntax_error.h"
#include "tools/inspect/issue_check.h"
#include "tools/inspect/issue_files.h"
#include "tools/inspect/reader_warnings.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// A fault in the manifest, with its place.
struct ManifestError {
  // Complete text with its place in front; BuildIssue hands it to the caller as it stands, so
  // nothing may be left to add where it is caught.
  std::string message;
};

// Typed access to the parsed manifest. A fault in any of the getters ends in a thrown
// ManifestError, so the readers below use the values without testing for failure. It keeps a bare
// pointer to the root table, which has to outlive it; in BuildIssue both live within the same try
// block.
class Manifest {
 public:
  Manifest(std::string path, std::string dir, const toml::table& root)
      : path_(std::move(path)), dir_(std::move(dir)), root_(&root) {}

  // "FILE:LINE:COLUMN: what"; a fault of the whole file (something missing from its top
  // level) has no place in it.
  [[noreturn]] void Fail(const toml::node* at, const std::string& what) const {
    // The root table is treated like a null node: both give an empty position, and FailAt then
    // prints the path without a line and column.
    FailAt(at && at != root_ ? at->source().begin : toml::source_position{}, what);
  }
  [[noreturn]] void FailAt(const toml::source_position& at, const std::string& what) const {
    std::string where = path_;
    if (at) where += ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
    throw ManifestError{where + ": " + what};
  }
  // "PATH:LINE" of a node, for warnings.
  std::string Place(const toml::node* at) const {
    return at && at->source().begin ? path_ + ":" + std::to_string(at->source().begin.line) : path_;
  }
  // "CONTEXT KEY: problem" at the key's line (or the table's, when the key is missing).
  [[noreturn]] void Fail(const toml::table& t, std::string_view key, const std::string& context,
                         const std::string& problem) const {
    // A missing key is null here, so the message falls back to the line of the table that should
    // have held it.
    const toml::node* n = t.get(key);
    Fail(n ? n : &t, context + std::string(key) + ": " + problem);
  }

  // An optional field that is missing gives "", the same as one written as an empty string. A
  // caller that has to tell the two apart asks contains() first, as ReadMenu does for 'last'.
  std::string String(const toml::table& t, std::string_view key, bool required, const std::string& context) const {
    const toml::node* n = t.get(key);
    if (!n) {
      if (required) Fail(&t, context + "missing field '" + std::string(key) + "'");
      return "";
    }
    if (!n->is_string()) Fail(t, key, context, "must be a string");
    return std::string(*n->value<std::string>());
  }
  // A missing key is nullopt and not a fault, whereas a value outside lo to hi throws. Callers use
  // that: value_or(0) on a range that starts at 1 makes 0 a sure sign that the key is missing.
  std::optional<std::int64_t> Integer(const toml::table& t, std::string_view key, std::int64_t lo, std::int64_t hi,
                                      const std::string& context) const {
    const toml::node* n = t.get(key);
    if (!n) return std::nullopt;
    // The type is checked strictly, so 3.0 is refused although its value is whole; the dereference
    // on the next line relies on this check.
    if (!n->is_integer()) Fail(t, key, context, "must be a whole number");
    const std::int64_t v = *n->value<std::int64_t>();
    if (v < lo || v > hi) Fail(t, key, context, "must be " + std::to_string(lo) + " to " + std::to_string(hi));
    return v;
  }
  // A path relative to the manifest's directory (or absolute).
  std::string Path(const std::string& p) const { return fs::path(p).is_absolute() ? p : (fs::path(dir_) / p).string(); }
  // A source file's bytes through `read`, with the manifest's place on failure.
  template <typename Read>
  auto Source(const toml::table& t, std::string_view key, const std::string& context, Read read) const {
    const std::string file = String(t, key, true, context);
    std::string error;
    // `read` takes the resolved path and a string for its error, and returns something that tests
    // false on failure and can be dereferenced on success, such as an optional. The text it leaves
    // in `error` becomes the problem part of the message at the key's line.
    auto result = read(Path(file), &error);
    if (!result) Fail(t, key, context, error);
    return *result;
  }

 private:
  std::string path_, dir_;
  const toml::table* root_;
};

// One byte of each fixed-size field is held back for its closing 0, so a text may fill at most the
// size less one.
constexpr int kMaxLabel = entry::kLabelBytes - 1;
constexpr int kMaxInfo = entry::kInfoLineBytes - 1;

// Counts bytes, so it belongs after Cp437Field, where each character has become one byte. Measured
// as UTF-8, an accented letter would count as two and a label that fits could be refused.
void CheckLength(const Manifest& m, const toml::table& t, std::string_view key, const std::string& text, int max,
                 const std::string& context) {
  if (int(text.size()) > max)
    m.Fail(t, key, context, "is " + std::to_string(text.size()) + " bytes; at most " + std::to_string(max) + " fit");
}

// Labels and info lines are code page 437 in the content file; the manifest holds UTF-8.
std::string Cp437Field(const Manifest& m, const toml::table& t, std::string_view key, const std::string& text,
                       const std::string& context) {
  // The converter reports the place of the bad character counted from 0; the message adds 1, so an
  // index of 4 is named as character 5.
  std::size_t bad = 0;
  auto cp437 = Utf8ToCp437(text, &bad);
  if (!cp437) m.Fail(t, key, context, "character " + std::to_string(bad + 1) + " has no code page 437 form");
  return *cp437;
}

// The Ansi/2 font; a warning when the pager bar's glyphs are left as letters.
Font8x16 ReadFont(const Manifest& m, const toml::table& font, std::vector<std::string>& warnings) {
  // Set by the lambda through its reference while Source runs, and read near the end of the
  // function, once the font has been loaded.
  bool byCharacter = false;
  Font8x16 glyphs = m.Source(font, "file", "font: ", [&byCharacter](const std::string& path, std::string* error) {
    std::optional<Font8x16> out;
    auto bytes = ReadMaybeGzipped(path, error);
    if (bytes) {
      std::string why;
      out = ReadPsfFont(*bytes, &why);
      // ReadPsfFont is given bytes and no file name, so its reason is joined to the path here.
      if (!out && error) *error = path + ": " + why;
      // Asked here because the file's bytes are gone once the lambda returns; what comes out of it
      // is the glyph bitmaps.
      byCharacter = PsfHasUnicodeTable(*bytes);
    }
    return out;
  });
  // Codes whose glyph the manifest draws itself. PagerBarLetters gets this along with the finished
  // glyphs, so it can tell a deliberate redraw from a letter that came with the font.
  std::array<bool, 256> redrawn{};
  if (const toml::table* custom = font["glyphs"].as_table()) {
    for (const auto& [key, value] : *custom) {
      const std::string code(key.str());
      char* end = nullptr;
      const long c = std::strtol(code.c_str(), &end, 16);
      // strtol stops at the first character it cannot use, so "1G" leaves *end at 'G' and is
      // refused. An empty key leaves *end at 0 and needs its own test. "DB" gives 219 and passes,
      // while "100" gives 256 and fails, as does a number too long for a long, which strtol pins
      // to the limit of the type.
      if (code.empty() || *end || c < 0 || c > 255)
        m.Fail(&value, "font.glyphs." + code + ": the key must be a hex code 00 to FF");
      const toml::array* rows = value.as_array();
      if (!rows || rows->size() != 16) m.Fail(&value, "font.glyphs." + code + ": needs 16 rows of 8 '#' or '.'");
      for (std::size_t r = 0; r < 16; ++r) {
        const auto row = (*rows)[r].value<std::string>();
        // The length and the character set are both checked before the row is indexed below, which
        // reads exactly 8 characters.
        if (!row || row->size() != 8 || row->find_first_not_of("#.") != std::string::npos)
          m.Fail(&value, "font.glyphs." + code + ": row " + std::to_string(r + 1) + " must be 8 of '#' and '.'");
        std::uint8_t bits = 0;
        // The leftmost character is the high bit: column x sets 0x80 >> x, so "#......#" becomes
        // 0x80 | 0x01 = 0x81.
        for (int x = 0; x < 8; ++x) bits = std::uint8_t(bits | ((*row)[std::size_t(x)] == '#' ? 0x80 >> x : 0));
        // A glyph is 16 bytes in a row, top line first. For code 41 hex (65) the third line, r =
        // 2, is byte 65 * 16 + 2 = 1042.
        glyphs[std::size_t(c) * 16 + r] = bits;
      }
      redrawn[std::size_t(c)] = true;
    }
  }
  // The built issue's check finds the ROM's letters and most fonts' own; a font with a
  // Unicode table whose letters it does not take for letters is warned of here.
  if (byCharacter && !FontHoldsBarLetters(glyphs)) {
    if (const auto letters = PagerBarLetters(glyphs, true, redrawn); !letters.empty())
      warnings.push_back(m.Place(font.get("file")) + ": font: " + PagerBarLettersWarning(letters));
  }
  return glyphs;
}

// The picture has to match the given size exactly; nothing is scaled or cropped, since its pixels
// go into the content source as they are.
IndexedPicture ReadPicture(const Manifest& m, const toml::table& t, std::string_view key, int width, int height) {
  IndexedPicture pic = m.Source(t, key, "intro: ", ReadIndexedPng);
  if (pic.width != width || pic.height != height)
    m.Fail(t, key, "intro: ",
           "the picture is " + std::to_string(pic.width) + "x" + std::to_string(pic.height) + "; it must be " +
               std::to_string(width) + "x" + std::to_string(height));
  return pic;
}

// The encoding a table states for its text sources (pages, articles), else `fallback`.
TextEncoding Encoding(const Manifest& m, const toml::table& t, const std::string& context, TextEncoding fallback) {
  // Callers chain this to make the nearest statement win: a page's or article's own 'encoding',
  // then the one at the top level, then Unstated, which leaves the choice to the source's reader.
  if (!t.contains("encoding")) return fallback;
  const auto encoding = ParseTextEncoding(m.String(t, "encoding", false, context));
  if (!encoding) m.Fail(t, "encoding", context, "must be 'utf-8' or 'cp437'");
  return *encoding;
}

// A page's text alternative: the manifest's label, and the title and author that the SAUCE
// record of a page's ANSI art gives (in code page 437, as SAUCE is written).
PageNote PageNoteOf(const std::string& path, const toml::table* table) {
  PageNote note;
  if (table) note.label = (*table)["label"].value_or(std::string());
  // Only a file ending in exactly ".ans" is looked at for a SAUCE record; a page from any other
  // file keeps the label alone.
  if (fs::path(path).extension() != ".ans") return note;
  std::vector<std::uint8_t> bytes;
  if (!ReadRegularFile(path, bytes, kScreenSourceLimit)) return note;  // the page's own read said why
  if (const auto sauce = ReadSauce(bytes)) {
    // The notes hold UTF-8, as the label from the manifest already does, so both SAUCE fields are
    // converted from code page 437.
    note.title = Cp437ToUtf8(sauce->title);
    note.author = Cp437ToUtf8(sauce->author);
  }
  return note;
}

// Pages 1 to 9: each a file name, or a table of the file, its encoding and its label.
void ReadPages(const Manifest& m, const toml::table& root, ContentSource& source, IssueNotes& notes) {
  const toml::array* pages = root["pages"].as_array();
  if (!pages) m.Fail(&root, "missing field 'pages' (the nine screen pages, 1 to 9 in order)");
  // Exactly nine, because the loop below indexes both the manifest's array and source.pages by 0
  // to 8. NamesOf later relies on this function having refused a manifest without the array.
  if (pages->size() != 9) m.Fail(root.get("pages"), "pages: there must be 9, not " + std::to_string(pages->size()));
  const TextEncoding stated = Encoding(m, root, "", TextEncoding::Unstated);
  for (std::size_t i = 0; i < 9; ++i) {
    // Empty when the entry is a table; the branch below then fills it from the table's 'file'. If
    // it is still empty after that, the entry was neither a string nor a table.
    auto file = (*pages)[i].value<std::string>();
    TextEncoding encoding = stated;
    if (const toml::table* t = (*pages)[i].as_table()) {
      const std::string context = "pages: page " + std::to_string(i + 1) + ": ";
      file = m.String(*t, "file", true, context);
      encoding = Encoding(m, *t, context, stated);
    }
    if (!file) m.Fail(&(*pages)[i], "pages: entry " + std::to_string(i + 1) + " must be a file name");
    std::string error;
    auto page = ReadPageSource(m.Path(*file), &error, encoding);
    if (!page) m.Fail(&(*pages)[i], "pages: page " + std::to_string(i + 1) + ": " + error);
    source.pages[i] = std::move(*page);
    notes.pages[i] = PageNoteOf(m.Path(*file), (*pages)[i].as_table());
  }
}

// What a menu entry can open, by name.
struct Targets {
  std::map<std::string, std::pair<int, std::uint8_t>> articles;  // name -> number, kind
  std::map<std::string, int> menus;                              // name -> number
  std::map<std::string, toml::source_position> named;            // name -> where it is given

  // The name of an article or a menu, which no other may have.
  void Name(const Manifest& m, const toml::table& t, const std::string& name, const std::string& context) {
    // Articles and menus share one set of names because an entry's 'open' gives a bare name with
    // no word on which of the two it means. The 'name' key must exist by now: callers have read it
    // as a required string, so `at` is not null.
    const toml::node* at = t.get("name");
    if (const auto first = named.find(name); first != named.end())
      m.Fail(t, "name", context, "the name is used twice (first on line " + std::to_string(first->second.line) + ")");
    named[name] = at->source().begin;
  }
};

// The articles, numbered in the order given.
// An article's sub-headings as the manifest names them: its rows counted from 1, each one the
// pagers show (the record's last row never is).
std::optional<std::vector<int>> HeadingsOf(const Manifest& m, const toml::table& a, std::size_t lines,
                                           const std::string& context) {
  const toml::array* list = a["headings"].as_array();
  // No list at all is different from an empty one: nullopt says that the manifest names no
  // headings for this article, and Build drops such entries from the end of the notes.
  if (!list) return std::nullopt;
  std::vector<int> rows;
  for (const toml::node& n : *list) {
    // An item that is not a number becomes 0 and is refused by the range test below, so it needs
    // no check of its own.
    const std::int64_t row = n.value_or(std::int64_t(0));
    // With 40 lines the rows 2 to 39 pass: row 1 is the title and row 40 is the one that is not
    // shown. An article of two lines or fewer has no row that passes.
    if (row < 2 || std::size_t(row) >= lines)
      m.Fail(&n, context + "headings: row " + std::to_string(row) + " is not one of the article's rows 2 to " +
                     std::to_string(lines > 0 ? lines - 1 : 0) + " (row 1 is its title)");
    rows.push_back(int(row));
  }
  if (rows.size() > 254)
    m.Fail(a.get("headings"), context + "headings: at most 254 rows, not " + std::to_string(rows.size()));
  return rows;
}

// Fills three things in step: the article's number in `targets`, its headings in `notes` and its
// bytes in `source`. It has to run before any menu entry is read, as entries find what they open
// in `targets`.
void ReadArticles(const Manifest& m, const toml::table& root, ContentSource& source, Targets& targets,
                  IssueNotes& notes) {
  const toml::array* list = root["article"].as_array();
  if (!list) return;
  std::uint64_t articleBytes = 0;
  for (const toml::node& node : *list) {
    const toml::table* a = node.as_table();
    if (!a) m.Fail(&node, "article: each must be a table");
    const std::string name = m.String(*a, "name", true, "article: ");
    const std::string context = "article '" + name + "': ";
    targets.Name(m, *a, name, context);
    // The size is the count before this article is added, so the limit itself is reached without a
    // fault and the next article is refused.
    if (int(targets.articles.size()) == kMaxArticles) m.Fail(&node, context + "an issue holds at most 49 articles");
    const std::string kind = m.String(*a, "kind", true, context);
    if (kind != "framed" && kind != "full-screen") m.Fail(*a, "kind", context, "must be 'framed' or 'full-screen'");
    const TextEncoding encoding = Encoding(m, *a, context, Encoding(m, root, "", TextEncoding::Unstated));
    auto lines = m.Source(*a, "file", context, [encoding](const std::string& path, std::string* error) {
      return ReadArticleSource(path, error, encoding);
    });
    // A running total in 64 bits, tested after each file, so the message falls on the article that
    // takes the sum over the limit.
    articleBytes += lines.size();
    if (articleBytes > kMaxArticleBytes)
      m.Fail(*a, "file", context,
             "the articles come to " + std::to_string(articleBytes) +
                 " bytes with this one; a content file holds at most " + std::to_string(kMaxArticleBytes) +
                 " bytes of articles (offsets below 2 GiB)");
    // The number is the count of articles already stored, so the first is 0. This must come before
    // the push_back below, or every number would be one too high.
    targets.articles[name] = {int(source.articles.size()),
                              kind == "framed" ? kKindFramedArticle : kKindFullScreenArticle};
    // A row is 160 bytes, 80 cells of a character and an attribute, so 6400 bytes make 40 rows. An
    // entry is added even when there are no headings, to keep the list's index equal to the
    // article's number. The size is read here because `lines` is moved away next.
    notes.headings.push_back(HeadingsOf(m, *a, lines.size() / 160, context));
    source.articles.push_back(std::move(lines));
  }
}

// The menu tables, each checked to be one, and their names numbered: the first is menu 0.
const toml::array& NumberMenus(const Manifest& m, const toml::table& root, Targets& targets) {
  const toml::array* menus = root["menu"].as_array();
  if (!menus || menus->empty()) m.Fail(&root, "missing field 'menu' (at least the top menu)");
  // The item at index kMenuCount is the first one too many, so the fault is placed on that menu
  // and not on the whole list.
  if (menus->size() > std::size_t(kMenuCount)) m.Fail(&(*menus)[kMenuCount], "menu: an issue holds at most 6 menus");
  for (std::size_t i = 0; i < menus->size(); ++i) {
    const toml::table* t = (*menus)[i].as_table();
    if (!t) m.Fail(&(*menus)[i], "menu: each must be a table");
    const std::string name = m.String(*t, "name", true, "menu: ");
    targets.Name(m, *t, name, "menu '" + name + "': ");
    // All menus get their numbers here before any entry is read, so an entry may open a menu that
    // stands later in the manifest, or its own.
    targets.menus[name] = int(i);
  }
  return *menus;
}

// Entry `et` of a menu, on `row`: its labels, info lines and what it opens (nothing: inert).
MenuEntrySource ReadMenuEntry(const Manifest& m, const toml::table& et, const Targets& targets, int column, int row,
                              const std::string& ectx) {
  MenuEntrySource entry;
  // An entry without a column of its own takes the menu's. The range of 1 to 80 lets the value fit
  // the single byte it is stored in.
  entry.column = std::uint8_t(m.Integer(et, "column", 1, 80, ectx).value_or(column));
  entry.row = std::uint8_t(row);
  // Converted first and measured afterwards, since the field's limit is in code page 437 bytes.
  entry.labelNormal = Cp437Field(m, et, "label", m.String(et, "label", true, ectx), ectx);
  entry.labelSelected = Cp437Field(m, et, "selected", m.String(et, "selected", true, ectx), ectx);
  CheckLength(m, et, "label", entry.labelNormal, kMaxLabel, ectx);
  CheckLength(m, et, "selected", entry.labelSelected, kMaxLabel, ectx);
  if (const toml::array* info = et["info"].as_array()) {
    if (info->size() > 2) m.Fail(et.get("info"), ectx + "info: at most two lines");
    for (std::size_t k = 0; k < info->size(); ++k) {
      const auto line = (*info)[k].value<std::string>();
      if (!line) m.Fail(et.get("info"), ectx + "info: lines must be strings");
      std::string text = Cp437Field(m, et, "info", *line, ectx);
      CheckLength(m, et, "info", text, kMaxInfo, ectx);
      (k == 0 ? entry.infoLine1 : entry.infoLine2) = std::move(text);
    }
  }
  const std::string open = m.String(et, "open", false, ectx);
  // A missing 'open' and an empty one both come back as "", and either makes a line that opens
  // nothing.
  if (open.empty()) {
    entry.kind = kKindInert;
  } else if (auto a = targets.articles.find(open); a != targets.articles.end()) {
    // The pair is number, then kind: the kind says whether the article opens framed or full
    // screen, and the number on the next line says which one. It fits a byte because ReadArticles
    // has limited the count.
    entry.kind = a->second.second;
    entry.target = std::uint8_t(a->second.first);
  } else if (auto mm = targets.menus.find(open); mm != targets.menus.end()) {
    entry.kind = kKindSubmenu;
    entry.target = std::uint8_t(mm->second);
  } else {
    // Both lists are gathered so that a near miss is matched against everything an entry could
    // have meant.
    std::vector<std::string> names;
    for (const auto& [name, article] : targets.articles) names.push_back(name);
    for (const auto& [name, menu] : targets.menus) names.push_back(name);
    const auto near = NearestName(open, names);
    m.Fail(et, "open", ectx,
           "no article or menu is named '" + open + "'" + (near ? "; did you mean '" + *near + "'?" : ""));
  }
  return entry;
}

// A menu: its page and place, the entries to choose from, then the last line, which is drawn
// and never selected.
MenuSource ReadMenu(const Manifest& m, const toml::table& t, const Targets& targets) {
  const std::string context = "menu '" + m.String(t, "name", true, "") + "': ";
  MenuSource menu;
  // The fallback of 0 lies outside 1 to 9, so the next line can report a missing page; a written 0
  // has already been refused by Integer. Column and row below work the same way.
  menu.page = std::int8_t(m.Integer(t, "page", 1, 9, context).value_or(0));
  if (menu.page == 0) m.Fail(&t, context + "missing field 'page'");
  const int column = int(m.Integer(t, "column", 1, 80, context).value_or(0));
  const int row = int(m.Integer(t, "row", 1, 25, context).value_or(0));
  if (column == 0) m.Fail(&t, context + "missing field 'column'");
  if (row == 0) m.Fail(&t, context + "missing field 'row'");
  const toml::array* entries = t["entry"].as_array();
  if (!entries || entries->empty()) m.Fail(&t, context + "missing field 'entry' (at least one)");
  // Index 14 is the fifteenth entry, the first that cannot be kept, and the fault is placed there.
  if (entries->size() > 14) m.Fail(&(*entries)[14], context + "at most 14 entries can be chosen");
  // The entries take rows `row` to row + count - 1 and the last line takes row + count. From row
  // 12, 13 entries end on row 24 with the last line on 25, which fits; 14 entries would put it on
  // 26.
  if (row + int(entries->size()) > 25) m.Fail(&t, context + "its entries and last line run past row 25");
  for (std::size_t e = 0; e < entries->size(); ++e) {
    const toml::table* et = (*entries)[e].as_table();
    if (!et) m.Fail(&(*entries)[e], context + "each entry must be a table");
    const std::string ectx = context + "entry " + std::to_string(e + 1) + ": ";
    // Entries stand on consecutive rows from the menu's own, in manifest order; an entry can state
    // a column but not a row.
    menu.entries.push_back(ReadMenuEntry(m, *et, targets, column, row + int(e), ectx));
  }
  MenuEntrySource last;
  last.kind = kKindInert;
  last.column = std::uint8_t(column);
  last.row = std::uint8_t(row + int(entries->size()));
  if (t.contains("last")) {
    // One text serves both states, because this line cannot be selected. Without 'last' both stay
    // empty, but the line is still added below.
    last.labelNormal = last.labelSelected = Cp437Field(m, t, "last", m.String(t, "last", false, context), context);
    CheckLength(m, t, "last", last.labelNormal, kMaxLabel, context);
  }
  // A menu therefore holds one more entry than the manifest lists, and the extra one has the index
  // equal to that count. ManifestContext uses this to recognise it.
  menu.entries.push_back(std::move(last));
  return menu;
}

// The tail: intro picture and logo, the Ansi/2 font.
void ReadTail(const Manifest& m, const toml::table& root, ContentSource& source, std::vector<std::string>& warnings) {
  const toml::table* intro = root["intro"].as_table();
  if (!intro) m.Fail(&root, "missing table 'intro' (picture and logo)");
  // The sizes are fixed at 320 by 200 for the picture and 160 by 61 for the logo; a mismatch stops
  // the build before any of this goes into `source`.
  const IndexedPicture picture = ReadPicture(m, *intro, "picture", 320, 200);
  const IndexedPicture logo = ReadPicture(m, *intro, "logo", 160, 61);
  source.introPalette.assign(picture.palette.begin(), picture.palette.end());
  source.introPicture = picture.pixels;
  source.logoPalette.assign(logo.palette.begin(), logo.palette.end());
  source.logoPicture = logo.pixels;
  const toml::table* font = root["font"].as_table();
  if (!font) m.Fail(&root, "missing table 'font' (the Ansi/2 font)");
  const Font8x16 glyphs = ReadFont(m, *font, warnings);
  source.ansi2Font.assign(glyphs.begin(), glyphs.end());
}

// Music: a tracker module, converted, or a ready module image.
void ReadMusic(const Manifest& m, const toml::table& root, BuiltIssue& out) {
  // Missing music is a warning and not a fault. moduleImage stays empty, which Build takes as
  // having no module and WriteBuiltIssue as nothing to write.
  if (!root.contains("music")) {
    out.warnings.push_back("no music: the issue gets no klv5.s3m, and the reader needs one");
    return;
  }
  std::string error, differs;
  // Two separate reports: `error` goes with a failed read and stops the build, while `differs` can
  // be filled on success and becomes a warning.
  auto image = ReadModuleSource(m.Path(m.String(root, "music", false, "")), &error, &differs);
  if (!image) m.Fail(root.get("music"), "music: " + error);
  if (!differs.empty()) out.warnings.push_back(m.Place(root.get("music")) + ": music: " + differs);
  out.moduleImage = std::move(*image);
}

// The manifest's names of menus and articles by number, and the stems of the page and music
// files, for an export to name its files after.
IssueNames NamesOf(const toml::table& root, const Targets& targets) {
  IssueNames names;
  // Sized first and then filled by number, because a map is walked in order of name. With "main"
  // as 0 and "about" as 1 the loop meets "about" first, yet it lands at index 1.
  names.menus.resize(targets.menus.size());
  for (const auto& [name, number] : targets.menus) names.menus[std::size_t(number)] = name;
  names.articles.resize(targets.articles.size());
  for (const auto& [name, target] : targets.articles) names.articles[std::size_t(target.first)] = name;
  // The array is dereferenced without a test: ReadPages has run before this in Build and refuses a
  // manifest that lacks it.
  for (const toml::node& page : *root["pages"].as_array())
    names.pages.push_back(fs::path(page.value_or(std::string())).stem().string());
  names.music = fs::path(root["music"].value_or(std::string())).stem().string();
  return names;
}

// The bytes the other sources cannot express, from the file `content_patch` names.
void ApplyPatch(const Manifest& m, const toml::table& root, std::vector<std::uint8_t>& content) {
  // Works in place on the finished content file. Build calls it after the names and notes are
  // stored in unused menu slots, so where a patch covers the same bytes the patch wins.
  if (!root.contains("content_patch")) return;
  const std::string file = m.Path(m.String(root, "content_patch", false, ""));
  std::vector<std::uint8_t> text;
  std::string error;
  if (!ReadRegularFile(file, text, kManifestLimit).Report(&error))
    m.Fail(root.get("content_patch"), "content_patch: " + error);
  const auto patch =
      ParseContentPatch(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), &error);
  // The parser's error starts with a line number, so the path and a single colon in front give
  // "FILE:LINE: what". A fault in applying the patch has no line, hence the colon and space below.
  if (!patch) m.Fail(root.get("content_patch"), "content_patch: " + file + ":" + error);
  if (!ApplyContentPatch(content, *patch, &error))
    m.Fail(root.get("content_patch"), "content_patch: " + file + ": " + error);
}

// "PATH:LINE: menu 'main': entry 2: label: ": where the manifest gives what a place in the
// built issue holds, in the words of its errors; nothing where it says nothing of it (a content
// patch's bytes).
std::optional<std::string> ManifestContext(const Manifest& m, const toml::table& root, const IssuePlace& p) {
  // Gives null for a list that is missing or not an array, an index out of range or an item that
  // is not a table, so a place found in the built bytes can be looked up even if the manifest has
  // nothing to match it.
  auto item = [](const toml::node* list, int k) -> const toml::table* {
    const toml::array* a = list ? list->as_array() : nullptr;
    return a && k >= 0 && std::size_t(k) < a->size() ? (*a)[std::size_t(k)].as_table() : nullptr;
  };
  auto name = [](const toml::table& t) { return "'" + t["name"].value_or(std::string()) + "'"; };
  switch (p.kind) {
    case IssuePlace::Kind::Menu:
    case IssuePlace::Kind::Entry: {
      const toml::table* menu = item(root.get("menu"), p.menu);
      if (!menu) break;
      const std::string context = "menu " + name(*menu) + ": ";
      if (p.kind == IssuePlace::Kind::Menu) return m.Place(menu) + ": " + context;
      const toml::array* entries = (*menu)["entry"].as_array();
      const std::size_t count = entries ? entries->size() : 0;
      // The last line's index equals the number of entries listed: with three entries, 0 to 2 are
      // theirs and 3 is the last line. When 'last' is not given, the place is the menu's own line.
      if (std::size_t(p.entry) == count || p.field == "last") {  // the last line
        const toml::node* last = menu->get("last");
        return m.Place(last ? last : menu) + ": " + context + "last: ";
      }
      const toml::table* entry = item(menu->get("entry"), p.entry);
      if (!entry) break;
      // A field that the entry leaves out, such as a 'column' taken from the menu, has no node;
      // the place is then the entry's line, while the text still names the field.
      const toml::node* field = p.field.empty() ? nullptr : entry->get(p.field);
      return m.Place(field ? field : entry) + ": " + context + "entry " + std::to_string(p.entry + 1) + ": " +
             (p.field.empty() ? "" : p.field + ": ");
    }
    case IssuePlace::Kind::Article:
      if (const toml::table* article = item(root.get("article"), p.article))
        return m.Place(article) + ": article " + name(*article) + ": ";
      break;
    case IssuePlace::Kind::Font:
      if (const toml::table* font = root["font"].as_table()) return m.Place(font->get("file")) + ": font: ";
      break;
    case IssuePlace::Kind::Music: return m.Place(root.get("music")) + ": music: ";
    case IssuePlace::Kind::Issue: break;
  }
  return std::nullopt;
}

// The order of steps matters. Articles and menus are numbered before the entries that open them
// are read; the content is laid out before names, notes and patch are written into it; and the
// check comes last, so that it sees the final bytes.
BuiltIssue Build(const Manifest& m, const toml::table& root) {
  // Run before any reader, so a fault in the manifest's shape is reported ahead of problems in the
  // files it names.
  if (const auto fault = FindSchemaFault(root)) m.FailAt(fault->at, fault->message);
  BuiltIssue out;
  ContentSource source;
  out.loadingScreen = root.contains("loading_screen") ? m.Path(m.String(root, "loading_screen", false, "")) : "";
  IssueNotes notes;
  ReadPages(m, root, source, notes);
  Targets targets;
  ReadArticles(m, root, source, targets, notes);
  while (!notes.headings.empty() && !notes.headings.back()) notes.headings.pop_back();
  const toml::array& menus = NumberMenus(m, root, targets);
  // The cast to a table needs no test here, as NumberMenus has refused any menu that is not one.
  // The index is the number under which entries know the menu.
  for (std::size_t i = 0; i < menus.size(); ++i) source.menus[i] = ReadMenu(m, *menus[i].as_table(), targets);
  ReadTail(m, root, source, out.warnings);
  out.content = BuildContentFile(source);
  // Left out when they do not fit; the notes, which only the text site reads, with a word.
  if (StoreIssueNames(out.content, NamesOf(root, targets)) && !notes.empty() && !StoreIssueNotes(out.content, notes))
    out.warnings.push_back(m.Place(&root) +
                           ": the pages' labels, art titles and authors and the articles' headings do not fit in the "
                           "content file's unused menu slots; the text site goes without them");
  // Written last of all into the content, since its runs are placed against the articles and the
  // tail as they were just laid out.
  ApplyPatch(m, root, out.content);
  ReadMusic(m, root, out);
  // What check finds in the built issue, at the manifest's lines.
  IssueFiles built;
  built.content = out.content;
  built.moduleImage = out.moduleImage;
  built.hasModule = !out.moduleImage.empty();
  // Parsed back from the patched bytes and not taken from `source`, so whatever the patch changed
  // in the header or the index is what gets checked.
  ParseContentHeader(built.content, built.header, built.index);
  for (const IssueFinding& f : CheckIssue(built)) {
    if (!built.hasModule && f.place.kind == IssuePlace::Kind::Music) continue;  // said above
    // Even a finding that makes the reader refuse the issue is passed on as a warning; the issue
    // is still built and returned.
    const std::string refused = f.error ? "the reader refuses the issue: " : "";
    const auto context = ManifestContext(m, root, f.place);
    // With a place in the manifest the finding is worded by `what`, as the context already says
    // where it is. Without one, as for bytes that came from a patch, `text` is used after the bare
    // path.
    out.warnings.push_back(context ? *context + refused + f.what : m.Place(nullptr) + ": " + refused + f.text);
  }
  return out;
}

}  // namespace

// The border for the exceptions used inside: a syntax error and a ManifestError both become
// nullopt with a message in *error, which may be null. Other exceptions, such as running out of
// memory, pass through to the caller.
std::optional<BuiltIssue> BuildIssue(const std::string& sourceDir, std::string* error) {
  const std::string path = (fs::path(sourceDir) / "issue.toml").string();
  std::vector<std::uint8_t> text;
  if (!ReadRegularFile(path, text, kManifestLimit).Report(error)) return std::nullopt;
  try {
    const toml::table root =
        toml::parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), path);
    // The Manifest points at `root`, which lives until this return is done; the result must not
    // keep hold of either.
    return Build(Manifest(path, sourceDir, root), root);
  } catch (const toml::parse_error& e) {
    // The text is handed over again along with the parser's line and column, and the place printed
    // is the one the explanation returns, which need not be the parser's.
    const TomlSyntaxError why =
        ExplainTomlError(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                         int(e.source().begin.line), int(e.source().begin.column), e.description());
    if (error) *error = path + ":" + std::to_string(why.line) + ":" + std::to_string(why.column) + ": " + why.text;
  } catch (const ManifestError& e) {
    if (error) *error = e.message;
  }
  return std::nullopt;
}

bool WriteBuiltIssue(const BuiltIssue& issue, const std::string& outputDir, std::string* error,
                     std::size_t* packedSize) {
  std::error_code ec;
  // The result in `ec` is not looked at: if the directory could not be made, the first write below
  // fails and reports why.
  fs::create_directories(outputDir, ec);
  const std::vector<std::uint8_t> packed = LzhufEncode(issue.content);
  // Set before anything is written, so the caller has the packed size even when a write fails.
  if (packedSize) *packedSize = packed.size();
  if (!WriteFileAtomically((fs::path(outputDir) / "klv5.dat").string(), packed).Report(error)) return false;
  // An issue without music writes no klv5.s3m and leaves one already in the directory alone. The
  // content file is written first, so if this write fails the new klv5.dat is already in place.
  if (!issue.moduleImage.empty() &&
      !WriteFileAtomically((fs::path(outputDir) / "klv5.s3m").string(), issue.moduleImage).Report(error))
    return false;
  return true;
}

}  // namespace klv5
