// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/draw_menu.h"

#include "browser/print_coded.h"
#include "content/content_file.h"
#include "platform/dos/pc.h"

namespace klv5 {

// Prints the labels again at their places without clearing the screen, so the menu moves its bar
// by calling this with another row; kEntriesPerMenu bounds the loop whatever MenuLastEntry holds.
void DrawMenu(std::uint16_t menu, std::uint8_t selectedRow) {
  SetTextColour(7);
  SetTextBackground(0);
  const ContentHeader& header = TheContentHeader();
  for (int i = 0; i <= header.MenuLastEntry[menu] && i < kEntriesPerMenu; ++i) {
    const MenuEntry e = header.Entry(menu, i);
    MoveCursor(e.Column(), e.Row());
    PrintCoded(e.Row() == selectedRow ? e.LabelSelected() : e.LabelNormal());
  }
}

}  // namespace klv5
