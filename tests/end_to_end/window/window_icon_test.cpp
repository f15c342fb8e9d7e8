// SPDX-License-Identifier: GPL-2.0-or-later
// The reader's window on a private X server carries klv5's icon, pixel for pixel the
// 64-pixel one of the installed hicolor set, and the window class that the desktop entry's
// StartupWMClass names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/png_writer.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tests/support/waiting.h"
#include "tests/support/x_session.h"
// Last: Xlib's macros (None, Status, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace klv5 {
namespace {

// The window's _NET_WM_ICON as icons of 0x00RRGGBB pixels (alpha dropped); false when the
// property is missing or malformed.
bool WindowIcons(Display* display, Window window, std::vector<FrameImage>& icons, std::string* why) {
  const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) != Success ||
      !data || format != 32) {
    if (data) XFree(data);
    *why = "no _NET_WM_ICON on the window";
    return false;
  }
  // Format 32 comes as longs: width, height, then width x height ARGB pixels, icon after icon.
  const auto* values = reinterpret_cast<const unsigned long*>(data);
  for (unsigned long at = 0; at + 2 <= count;) {
    FrameImage icon;
    icon.width = int(values[at]);
    icon.height = int(values[at + 1]);
    at += 2;
    const unsigned long pixels = (unsigned long)icon.width * (unsigned long)icon.height;
    if (icon.width <= 0 || icon.height <= 0 || at + pixels > count) {
      *why = "a malformed _NET_WM_ICON";
      XFree(data);
      return false;
    }
    for (unsigned long i = 0; i < pixels; ++i) icon.pixels.push_back(std::uint32_t(values[at + i] & 0xFFFFFF));
    at += pixels;
    icons.push_back(std::move(icon));
  }
  XFree(data);
  return true;
}

TEST(WindowIcon, TheWindowCarriesTheIconAndTheClassOfTheDesktopEntry) {
  test::XSession x(1920, 1200);
  if (x.missing()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(x.ok()) << x.why();
  FrameImage expected;
  std::string error;
  ASSERT_TRUE(ReadPng(KLV5_ICON_64, expected, &error)) << error;
  ASSERT_EQ(expected.width, 64);
  int lit = 0;
  for (std::uint32_t p : expected.pixels) lit += p != 0;
  ASSERT_GT(lit, 64 * 64 / 8) << "the icon is all but black";

  test::TempDir dir("window-icon");
  ASSERT_TRUE(test::WriteIssue(dir.path().string(), test::FixtureContent(), &error)) << error;
  test::XChild reader = x.Start(KLV5_READER, {"--display=window", "/novga"}, dir.path());
  const unsigned long window = x.FindWindow(reader.pid(), test::kPatience);
  ASSERT_NE(window, 0u) << reader.Err();

  Display* display = XOpenDisplay(x.name().c_str());
  ASSERT_NE(display, nullptr);
  std::vector<FrameImage> icons;
  const bool got = WindowIcons(display, window, icons, &error);
  XClassHint hint{};
  const bool classed = XGetClassHint(display, window, &hint) != 0;
  const std::string windowClass = classed && hint.res_class ? hint.res_class : "";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  XCloseDisplay(display);

  ASSERT_TRUE(got) << error;
  ASSERT_EQ(icons.size(), 1u);
  ASSERT_EQ(icons[0].width, expected.width);
  ASSERT_EQ(icons[0].height, expected.height);
  int differing = 0;
  for (std::size_t i = 0; i < expected.pixels.size(); ++i) differing += icons[0].pixels[i] != expected.pixels[i];
  EXPECT_EQ(differing, 0) << "of " << expected.pixels.size() << " pixels";
  EXPECT_EQ(windowClass, "klv5");
  x.Close(window);
  EXPECT_EQ(reader.WaitExit(test::kPatience), 0);
}

}  // namespace
}  // namespace klv5
