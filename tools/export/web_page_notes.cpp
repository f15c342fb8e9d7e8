// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/export/web_page_notes.h"

#include <array>
#include <sstream>

#include <toml++/toml.h>

#include "tools/inspect/issue_info.h"

namespace klv5 {
namespace {

// Text without the spaces around it.
std::string Trimmed(const std::string& text) {
  // Only the space character is trimmed, so a tab at either end stays. Text made of nothing but
  // spaces comes back empty, which WebPageNotes takes as no text.
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The menus the reader reaches from menu 0, through submenus.
std::array<bool, kMenuCount> ReachedMenus(const ContentHeader& header) {
  std::array<bool, kMenuCount> reached{};
  // A stack of menus still to be scanned. A menu is marked in `reached` before it is pushed, so it
  // gets here at most once: kMenuCount slots are enough, and submenus that lead back to each other
  // still end the loop.
  std::array<int, kMenuCount> todo{};
  int count = 0;
  reached[0] = true;
  todo[count++] = 0;
  while (count > 0) {
    const int m = todo[--count];
    for (int i = 0; i < header.MenuLastEntry[std::size_t(m)] && i < kEntriesPerMenu; ++i) {
      const MenuEntry e = header.Entry(m, i);
      const int target = e.MenuTarget();
      // The range check must stand before the lookup, since the target comes from the content and
      // indexes `reached`.
      if (e.Kind() == kKindSubmenu && target < kMenuCount && !reached[std::size_t(target)]) {
        reached[std::size_t(target)] = true;
        todo[count++] = target;
      }
    }
  }
  return reached;
}

}  // namespace

std::string WebPageNotes(const IssueFiles& issue, bool textEdition) {
  toml::array entries;
  const auto reached = ReachedMenus(issue.header);
  for (int m = 0; m < kMenuCount; ++m) {
    if (!reached[std::size_t(m)]) continue;
    for (int i = 0; i < issue.header.MenuLastEntry[std::size_t(m)] && i < kEntriesPerMenu; ++i) {
      const MenuEntry e = issue.header.Entry(m, i);
      toml::array info;
      for (const std::string& line : {PlainText(e.InfoLine1()), PlainText(e.InfoLine2())}) {
        const std::string words = Trimmed(line);
        if (!words.empty()) info.push_back(words);
      }
      const std::string label = Trimmed(PlainText(e.LabelSelected()));
      // The label is what names the entry in the notes, so info lines without one are dropped, as
      // is a label without info lines.
      if (info.empty() || label.empty()) continue;
      entries.push_back(toml::table{{"label", label}, {"info", std::move(info)}});
    }
  }
  toml::table notes{{"entries", std::move(entries)}};
  if (textEdition) notes.insert("textEdition", std::string(kTextEditionFolder) + "/index.html");
  std::ostringstream json;
  json << toml::json_formatter(notes, toml::format_flags::none);
  // Nothing in the element may read as the end of the script: '<' only stands in strings.
  std::string out;
  for (const char c : json.str()) out += c == '<' ? std::string("\\u003c") : std::string(1, c);
  return out;
}

bool PutNotesIntoPage(std::string& page, const std::string& notes) {
  const std::size_t tag = page.find(kPageNotesTag);
  if (tag == std::string::npos) return false;
  const std::size_t start = tag + std::char_traits<char>::length(kPageNotesTag);
  // Searched from behind the opening tag, so the end of an earlier script is not taken. Both
  // searches come before the replacement, which leaves the page untouched on failure.
  const std::size_t end = page.find("</script>", start);
  if (end == std::string::npos) return false;
  page.replace(start, end - start, notes);
  return true;
}

}  // namespace klv5
