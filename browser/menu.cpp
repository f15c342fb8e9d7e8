// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/menu.h"

#include "browser/browser_state.h"
#include "browser/draw_menu.h"
#include "browser/framed_pager.h"
#include "browser/full_screen_pager.h"
#include "browser/menu_trail.h"
#include "browser/show_page.h"
#include "content/content_file.h"
#include "platform/dos/pc.h"
#include "platform/pc/keyboard.h"
#include "services/mouse.h"
#include "services/put_string.h"

namespace klv5 {
namespace {

// A menu that opens itself again and again (an entry whose target is its own menu, a held
// button) nests one level each time; past this depth it opens no further level.
constexpr int kMaxDepth = 256;

// Runs one menu in passes: a pass takes a waiting key or, without one, looks at the mouse, and
// then moves the bar, opens the entry under it or sets leave_. The bar is kept as a screen row, so
// the entry's index is sel_ - row0_, which holds only while entries stand on consecutive rows. A
// submenu runs inside Activate through RunMenu, so open menus nest on the call stack and MenuDepth
// counts them. The menu trail is told of bar moves and of submenus entered and left.
class Menu {
 public:
  explicit Menu(std::uint8_t m) : m_(m) {
    const ContentHeader& h = TheContentHeader();
    row0_ = h.Entry(m, 0).Row();
    // The last entry is drawn but never selected: with MenuLastEntry 5 the bar moves over entries
    // 0 to 4.
    rowLast_ = h.Entry(m, h.MenuLastEntry[m] - 1).Row();
    sel_ = row0_;
  }

  void Run() {
    Show();
    lastY_ = MouseVertical();
    while (!leave_) Pass();
    SetTextBackground(0);
  }

 private:
  void Show() {
    ShowPage(std::uint16_t(TheContentHeader().MenuPage[m_]));
    DrawMenu(m_, sel_);
  }

  void Pass() {
    if (KeyWaiting()) {
      const std::uint8_t ch = ReadKey();
      std::uint8_t s = 0;
      if (ch == 27) leave_ = true;
      if (ch == 'd' || ch == 'D') Browser().DebugMode = Browser().DebugMode ? 0 : 1;
      if (ch == 'a' || ch == 'A') Browser().Ansi2Mode = Browser().Ansi2Mode ? 0 : 1;
      if (ch == 0) s = ReadKey();
      if (s == scan::kF1) {
        StatusPage();
      } else if (s == scan::kUp) {
        StepUp();
      } else if (s == scan::kDown) {
        StepDown();
      } else if (ch == 13) {
        Activate();
      }
      return;
    }
    if (MouseRightPressed()) {
      leave_ = true;
    } else if (MouseLeftPressed()) {
      Activate();
    } else {
      const std::uint16_t y = MouseVertical();
      if (y < lastY_) {
        // Taken over even when the bar cannot move further, so a change of position counts for one
        // step at most, however far the mouse went.
        lastY_ = y;
        StepUp();
      } else if (y > lastY_) {
        lastY_ = y;
        StepDown();
      }
    }
  }

  void StatusPage() {
    ShowPage(6);
    PutString(26, 21, 15, 0, Browser().Ansi2Mode ? "Ansi/2" : "Ansi  ");
    MoveCursor(20, 22);
    PutString(20, 22, 15, 0, Browser().DebugMode ? "on " : "off");
    // A key that reads as 0 has a second byte, which Pass would otherwise take for a key of its
    // own.
    if (ReadKey() == 0) ReadKey();
    Show();
  }

  void StepUp() {
    if (sel_ == row0_) return;
    --sel_;
    MenuTrailSelect(sel_ - row0_);
    DrawMenu(m_, sel_);
  }

  void StepDown() {
    if (sel_ == rowLast_) return;
    ++sel_;
    MenuTrailSelect(sel_ - row0_);
    DrawMenu(m_, sel_);
  }

  void Activate() {
    const MenuEntry e = TheContentHeader().Entry(m_, sel_ - row0_);
    switch (e.Kind()) {
      case kKindFramedArticle: FramedPager(m_, sel_); break;
      case kKindSubmenu:
        if (Browser().MenuDepth >= kMaxDepth) return;
        // Must stay paired with MenuTrailLeave, which puts the trail's selection back on this
        // entry; sel_ itself does not change meanwhile.
        MenuTrailEnter(sel_ - row0_);
        RunMenu(e.MenuTarget());
        MenuTrailLeave();
        break;
      case kKindFullScreenArticle: FullScreenPager(m_, sel_); break;
      default: return;  // inert: the screen is not redrawn
    }
    Show();
  }

  std::uint8_t m_;
  std::uint8_t row0_ = 1, rowLast_ = 1;
  std::uint8_t sel_ = 1;
  std::uint16_t lastY_ = 0;
  bool leave_ = false;
};

}  // namespace

void RunMenu(std::uint8_t m) {
  ++Browser().MenuDepth;
  Menu(m).Run();
  --Browser().MenuDepth;
}

}  // namespace klv5
