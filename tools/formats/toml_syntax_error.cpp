// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/toml_syntax_error.h"

namespace klv5 {
namespace {

// Turns a TOML parser's message into advice for the person who wrote the manifest.
// ExplainTomlError looks for known phrases in the message with Has, and the first branch that fits
// sets the text. For an unclosed string or a repeated key it also reads the faulty line through
// LineOf and moves the column to where the mistake begins. Detail supplies the parser's own words
// where the advice quotes them.
bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Steps over one line break for each line before the wanted one. A number past the last line gives
// an empty view, and 1 or less gives the first line.
std::string_view LineOf(std::string_view document, int line) {
  std::size_t start = 0;
  for (int n = 1; n < line && start != std::string_view::npos; ++n) {
    start = document.find('\n', start);
    if (start != std::string_view::npos) ++start;
  }
  if (start == std::string_view::npos || start > document.size()) return {};
  const std::size_t end = document.find('\n', start);
  return document.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The column (from 1) of the quote that opens a string this line never closes, or 0.
int UnclosedQuote(std::string_view line) {
  char open = 0;
  int at = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (open == 0) {
      // Outside a string, # starts a comment, and quotes in it open nothing.
      if (c == '#') return 0;
      if (c == '"' || c == '\'') {
        open = c;
        // Counted from 1: in title = "abc the quote has index 8, so the column is 9.
        at = int(i) + 1;
      }
    } else if (c == '\\' && open == '"') {
      // Skips the escaped character, so that \" does not close the string. Single-quoted strings
      // have no escapes, and there a backslash is an ordinary character.
      ++i;
    } else if (c == open) {
      open = 0;
    }
  }
  return open ? at : 0;
}

// The part of the parser's message after "Error while parsing THING: ".
std::string_view Detail(std::string_view description) {
  // Cuts at the first ": ", so later colons stay in the detail; a message without one is returned
  // whole.
  const auto colon = description.find(": ");
  return colon == std::string_view::npos ? description : description.substr(colon + 2);
}

}  // namespace

// The order of the tests matters: a narrow case must stand before the wider one that would also
// match it. The phrases are the parser's own wording, case included, so a message worded otherwise
// falls through to the last branch.
TomlSyntaxError ExplainTomlError(std::string_view document, int line, int column, std::string_view description) {
  TomlSyntaxError out{line, column, {}};
  const std::string_view d = description;
  const bool endOfFile = Has(d, "end-of-file");
  if ((Has(d, "parsing string") || Has(d, "parsing literal string")) && Has(d, "control character")) {
    // The parser stops at the line's end, but the mistake starts at the opening quote. If no open
    // quote is found, the parser's column stays.
    if (const int quote = UnclosedQuote(LineOf(document, line)); quote > 0) out.column = quote;
    out.text =
        "this string is not closed: the quote that ends it is missing on its line (a string in \"...\" or "
        "'...' stays on one line; \"\"\"...\"\"\" may run over several)";
  } else if ((Has(d, "parsing string") || Has(d, "parsing literal string")) && endOfFile) {
    out.text = "a string runs to the end of the file: its closing quote is missing";
  } else if (Has(d, "unknown escape sequence")) {
    out.text =
        "in \"...\" a backslash starts an escape such as \\n or \\\": write \\\\ for a backslash, or quote "
        "the text with '...'";
  } else if (Has(d, "parsing array") && endOfFile) {
    // Tested before the general array case, whose advice on commas would hide the missing bracket.
    out.text = "a list runs to the end of the file: the ']' that closes it is missing";
  } else if (Has(d, "parsing array")) {
    out.text = "in a list, items are separated by commas and the list ends with ']' (" + std::string(Detail(d)) + ")";
  } else if (Has(d, "parsing inline table")) {
    out.text = "a table in braces { key = value, ... } must close with '}' on the same line";
  } else if (Has(d, "table header") && Has(d, "cannot redefine")) {
    // Needs both phrases, so it stands before the branches that look for just one of them: a
    // repeated table is neither an unclosed heading nor a repeated key.
    out.text =
        "this table is given a second time; for one table of many (an article, a menu, an entry) write "
        "[[name]] each time";
  } else if (Has(d, "table header")) {
    out.text = "a table heading is not closed: write [name], or [[name]] for one of many, on one line";
  } else if (Has(d, "cannot redefine")) {
    const std::string_view text = LineOf(document, line);
    // Points at the first character of the line that is not a blank, where the key starts; an
    // empty line leaves the column alone.
    if (const auto key = text.find_first_not_of(" \t"); key != std::string_view::npos) out.column = int(key) + 1;
    out.text =
        "this key is given twice in the same table; its first value stands above (" + std::string(Detail(d)) + ")";
  } else if (Has(d, "could not determine value type")) {
    out.text =
        "this is no value: text needs quotes (\"...\"); a value is a string, a number, true or false, a "
        "list [...] or a table {...}, after one '='";
  } else if (Has(d, "expected a comment or whitespace")) {
    out.text =
        "something follows the value on its line: each key = value stands on a line of its own, and a "
        "comment starts with #";
  } else if (Has(d, "expected keys, tables, whitespace or comments") || Has(d, "expected key")) {
    out.text = "a line holds key = value, a [table] heading, or a comment starting with #";
  } else if (Has(d, "parsing boolean")) {
    out.text = "true and false are written in lower case, without quotes";
  } else if (Has(d, "parsing integer") || Has(d, "parsing floating-point") || Has(d, "parsing date") ||
             Has(d, "parsing time")) {
    out.text = "this number is not written as TOML writes one; a whole number is plain digits, such as 28 (" +
               std::string(Detail(d)) + ")";
  } else if (endOfFile) {
    // Reached only when no branch above has named what was left open.
    out.text = "the file ends in the middle of something left open (" + std::string(Detail(d)) + ")";
  } else {
    // The fallback keeps the parser's detail, so an unknown message still tells the reader
    // something.
    out.text = "the manifest is not valid TOML here: " + std::string(Detail(d));
  }
  return out;
}

}  // namespace klv5
