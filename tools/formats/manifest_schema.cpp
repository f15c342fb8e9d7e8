// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/manifest_schema.h"

#include <vector>

#include "tools/formats/nearest_name.h"

namespace klv5 {
namespace {

// PageArray: strings, or tables of a file and its encoding ({ file = "p3.ans", encoding = "cp437" }).
enum class Kind { String, Integer, StringArray, IntegerArray, PageArray, Table, TableArray, AnyTable };

// Checks a parsed TOML manifest against constant tables of the keys each table may hold and the
// kind of value each takes. SchemaCheck starts at kTop: Table looks up every key, Value checks
// what is found and goes back into Table for nested tables, and Unknown words the message for a
// name not listed. All faults pass through Note, which keeps the one standing earliest in the
// file. A key that is absent is no fault here. This forward declaration lets KnownKey point to a
// table that itself holds KnownKeys.
struct KnownTable;

// One permitted key. `table` stays null for AnyTable, whose contents go unchecked, and for
// PageArray, whose table items Value checks against kPage directly.
struct KnownKey {
  const char* name;
  Kind kind;
  const KnownTable* table = nullptr;  // for Table and TableArray
};

// `path` is the full dotted name, not just the last part, because messages print it as it stands.
// It must not be null: Within reads its first character.
struct KnownTable {
  const char* path;  // "menu.entry"; empty for the top level
  bool arrayItem;    // written [[path]]
  std::vector<KnownKey> keys;
};

// [font.glyphs] takes hex codes 00 to FF, which the build checks itself.
const KnownTable kFont{"font", false, {{"file", Kind::String}, {"glyphs", Kind::AnyTable}}};
const KnownTable kIntro{"intro", false, {{"picture", Kind::String}, {"logo", Kind::String}}};
const KnownTable kArticle{"article",
                          true,
                          {{"name", Kind::String},
                           {"kind", Kind::String},
                           {"file", Kind::String},
                           {"encoding", Kind::String},
                           {"headings", Kind::IntegerArray}}};
// No key points here; Value uses it for each table in a PageArray. Pages given as [[pages]] or as
// inline tables both reach it, since TOML parses both to an array of tables.
const KnownTable kPage{"pages", true, {{"file", Kind::String}, {"encoding", Kind::String}, {"label", Kind::String}}};
// Defined before kMenu, which takes its address. The path has to equal the parent's path joined
// with the key, "menu" and "entry", or messages would name two different tables.
const KnownTable kEntry{"menu.entry",
                        true,
                        {{"label", Kind::String},
                         {"selected", Kind::String},
                         {"info", Kind::StringArray},
                         {"open", Kind::String},
                         {"column", Kind::Integer}}};
const KnownTable kMenu{"menu",
                       true,
                       {{"name", Kind::String},
                        {"page", Kind::Integer},
                        {"column", Kind::Integer},
                        {"row", Kind::Integer},
                        {"last", Kind::String},
                        {"entry", Kind::TableArray, &kEntry}}};
// The root of the check. Its empty path makes Joined give bare names and Within give nothing. A
// new table needs a constant above and a key here, or in its parent, that points to it.
const KnownTable kTop{"",
                      false,
                      {{"pages", Kind::PageArray},
                       {"encoding", Kind::String},
                       {"content_patch", Kind::String},
                       {"music", Kind::String},
                       {"loading_screen", Kind::String},
                       {"font", Kind::Table, &kFont},
                       {"intro", Kind::Table, &kIntro},
                       {"article", Kind::TableArray, &kArticle},
                       {"menu", Kind::TableArray, &kMenu}}};

std::string Joined(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

// A key as the manifest writes it: [table], [[array.of.tables]] or 'key'.
std::string Written(Kind kind, const std::string& path, const std::string& key) {
  if (kind == Kind::Table || kind == Kind::AnyTable) return "[" + Joined(path, key) + "]";
  if (kind == Kind::TableArray) return "[[" + Joined(path, key) + "]]";
  return "'" + key + "'";
}

// Where a table's keys stand, for messages: "in [[menu]]", or nothing at the top level.
std::string Within(const KnownTable& schema) {
  if (!*schema.path) return "";
  return std::string(" in ") + (schema.arrayItem ? "[[" : "[") + schema.path + (schema.arrayItem ? "]]" : "]");
}

// An empty array has no items to show it was meant for tables, so it counts as a plain array, and
// an unknown one is reported as a key.
bool IsTableArray(const toml::node& n) {
  const toml::array* a = n.as_array();
  return a && !a->empty() && a->is_array_of_tables();
}

std::string KindOf(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "a whole number";
    case toml::node_type::floating_point: return "a number with a fraction";
    case toml::node_type::boolean: return "true or false";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date and time";
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return IsTableArray(n) ? "an array of tables" : "an array";
    default: return "nothing";
  }
}

// `path` is that of the table holding the key, so 'entry' within "menu" comes out as "an array of
// tables ([[menu.entry]])".
std::string Expected(const KnownKey& key, const std::string& path) {
  switch (key.kind) {
    case Kind::String: return "a string";
    case Kind::Integer: return "a whole number";
    case Kind::StringArray: return "an array of strings";
    case Kind::IntegerArray: return "an array of whole numbers";
    case Kind::PageArray: return "an array of file names or { file = ..., encoding = ... } tables";
    case Kind::Table:
    case Kind::AnyTable: return "a table (" + Written(key.kind, path, key.name) + ")";
    case Kind::TableArray: return "an array of tables (" + Written(key.kind, path, key.name) + ")";
  }
  return "";
}

class SchemaCheck {
 public:
  // Goes through all keys even after a fault: the parser's table iterates in key order, not file
  // order, so a later key may stand earlier in the file.
  void Table(const toml::table& t, const KnownTable& schema) {
    for (const auto& [key, value] : t) {
      const std::string name(key.str());
      const KnownKey* known = nullptr;
      for (const KnownKey& k : schema.keys) {
        if (name == k.name) known = &k;
      }
      if (!known) {
        Unknown(key, value, schema);
        continue;
      }
      Value(key, value, *known, schema);
    }
  }

  // Empty as long as no fault has been noted; FindSchemaFault returns it as the result.
  std::optional<SchemaFault> first;

 private:
  // Keeps the fault that stands first in the file.
  void Note(const toml::source_position& at, const std::string& message) {
    // Line decides, then column: a fault at 7:3 replaces one at 9:1. On an exact tie the one noted
    // first stays.
    if (!first || at.line < first->at.line || (at.line == first->at.line && at.column < first->at.column))
      first = SchemaFault{at, message};
  }

  // Does not descend into an unknown table, so a misspelt table name gives one fault and none for
  // the keys under it.
  void Unknown(const toml::key& key, const toml::node& value, const KnownTable& schema) {
    const std::string name(key.str());
    std::string message;
    if (value.is_table()) message = "unknown table " + Written(Kind::Table, schema.path, name);
    else if (IsTableArray(value)) message = "unknown table " + Written(Kind::TableArray, schema.path, name);
    else message = "unknown key '" + name + "'" + (*schema.path ? Within(schema) : " at the top level");
    std::vector<std::string> names;
    for (const KnownKey& k : schema.keys) names.push_back(k.name);
    if (const auto near = NearestName(name, names)) {
      for (const KnownKey& k : schema.keys) {
        // The suggestion is written as its own kind needs, not as the author wrote it: if the
        // nearest name is "article", the message offers [[article]] even for a plain key.
        if (*near == k.name) message += "; did you mean " + Written(k.kind, schema.path, k.name) + "?";
      }
    }
    // Placed at the key, since it is the name that is wrong; Value points at the value instead.
    Note(key.source().begin, message);
  }

  void Value(const toml::key& key, const toml::node& value, const KnownKey& rule, const KnownTable& within) {
    const std::string path = within.path;
    const bool isTable = rule.kind == Kind::Table || rule.kind == Kind::AnyTable || rule.kind == Kind::TableArray;
    // Tables are named by full path, as in 'menu.entry'; other keys by name and place, as in
    // 'page' in [[menu]].
    const std::string subject =
        isTable ? "'" + Joined(path, rule.name) + "'" : "'" + std::string(rule.name) + "'" + Within(within);
    const auto wrong = [&](const toml::node& at, const std::string& what) {
      // A position is false when the node carries none; the key's own place then stands in, so
      // that the fault can still be ordered against others.
      Note(at.source().begin ? at.source().begin : key.source().begin, what);
    };
    // Hands `ok` back so that a case can report a wrong kind and skip the item loop in one
    // condition. as_array and as_table give null for other kinds, so the loops run only on a real
    // pointer.
    const auto kindOk = [&](bool ok) {
      if (!ok) wrong(value, subject + " must be " + Expected(rule, path) + ", not " + KindOf(value));
      return ok;
    };
    switch (rule.kind) {
      case Kind::String: kindOk(value.is_string()); break;
      case Kind::Integer: kindOk(value.is_integer()); break;
      case Kind::StringArray:
        if (const toml::array* a = value.as_array(); kindOk(a != nullptr)) {
          // An empty array passes. Items are counted from 1 in messages, so index 0 is "item 1".
          for (std::size_t i = 0; i < a->size(); ++i) {
            if (!(*a)[i].is_string())
              wrong((*a)[i], subject + ": item " + std::to_string(i + 1) + " must be a string, not " + KindOf((*a)[i]));
          }
        }
        break;
      case Kind::IntegerArray:
        if (const toml::array* a = value.as_array(); kindOk(a != nullptr)) {
          for (std::size_t i = 0; i < a->size(); ++i) {
            if (!(*a)[i].is_integer())
              wrong((*a)[i],
                    subject + ": item " + std::to_string(i + 1) + " must be a whole number, not " + KindOf((*a)[i]));
          }
        }
        break;
      case Kind::PageArray:
        if (const toml::array* a = value.as_array(); kindOk(a != nullptr)) {
          for (std::size_t i = 0; i < a->size(); ++i) {
            // Strings and tables may be mixed in one list; a string is accepted here without a
            // look at whether it names a file.
            if (const toml::table* t = (*a)[i].as_table()) Table(*t, kPage);
            else if (!(*a)[i].is_string())
              wrong((*a)[i], subject + ": item " + std::to_string(i + 1) + " must be a file name or a table, not " +
                                 KindOf((*a)[i]));
          }
        }
        break;
      case Kind::Table:
      case Kind::AnyTable:
        // kindOk comes first so that a wrong kind is reported even where rule.table is null. For
        // AnyTable, being a table is all that is asked.
        if (const toml::table* t = value.as_table(); kindOk(t != nullptr) && rule.table) Table(*t, *rule.table);
        break;
      case Kind::TableArray:
        if (const toml::array* a = value.as_array(); kindOk(a != nullptr)) {
          for (std::size_t i = 0; i < a->size(); ++i) {
            // rule.table is used without a null test, so every TableArray key in the constants
            // above must name its table.
            if (const toml::table* t = (*a)[i].as_table()) Table(*t, *rule.table);
            else
              wrong((*a)[i], subject + ": item " + std::to_string(i + 1) + " must be a table, not " + KindOf((*a)[i]));
          }
        }
        break;
    }
  }
};

}  // namespace

// Each call starts with a fresh SchemaCheck, so no fault carries over; nullopt means that every
// key is known and every value checked has the right kind.
std::optional<SchemaFault> FindSchemaFault(const toml::table& root) {
  SchemaCheck check;
  check.Table(root, kTop);
  return check.first;
}

}  // namespace klv5
