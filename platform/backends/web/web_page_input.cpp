// SPDX-License-Identifier: GPL-2.0-or-later
// What the page calls when the visitor does something: each call only queues the event for
// the backend's next look, since it comes while the program's stack is put aside.
#include <emscripten.h>

#include "platform/backends/desktop/display_geometry.h"
#include "platform/backends/web/web_host.h"
#include "platform/backends/web/web_keys.h"
#include "platform/pc/key_names.h"

namespace klv5 {

// Turns the page's key, text, wheel and mouse calls into PageEvents, appended in call order to one
// shared PageInput that is made on first use. Keys from all sources go through Queue. A close
// request sets a flag beside the queue instead of adding an event, and klv5_web_place touches
// neither: it only computes a layout.
PageInput& ThePageInput() {
  static PageInput input;
  return input;
}

namespace {

void Queue(KeyStroke key) {
  PageEvent e;
  e.kind = PageEvent::Kind::Key;
  e.ascii = key.ascii;
  e.scan = key.scan;
  ThePageInput().events.push_back(e);
}

// One scaler serves all calls, so what Step keeps carries over from one mouse move to the next.
PointerScaler& Pointer() {
  static PointerScaler scaler;
  return scaler;
}

}  // namespace
}  // namespace klv5

using namespace klv5;

extern "C" {

EMSCRIPTEN_KEEPALIVE int klv5_web_key(const char* code, int modifiers) {
  const auto key = BiosKeyForWebKey(code, modifiers);
  // 0 tells the page that nothing was queued, as for a key whose character comes through
  // klv5_web_text.
  if (!key) return 0;
  Queue(*key);
  return 1;
}

EMSCRIPTEN_KEEPALIVE void klv5_web_text(const char* utf8) {
  for (const KeyStroke& key : BiosKeysForText(utf8)) Queue(key);
}

EMSCRIPTEN_KEEPALIVE int klv5_web_named_key(const char* name) {
  const auto key = KeyByName(name);
  if (!key) return 0;
  Queue(*key);
  return 1;
}

EMSCRIPTEN_KEEPALIVE void klv5_web_mouse_move(int dyPixels, int shownHeight) {
  const int units = Pointer().Step(dyPixels, shownHeight);
  if (units == 0) return;
  PageEvent e;
  e.kind = PageEvent::Kind::MouseMove;
  e.dy = units;
  ThePageInput().events.push_back(e);
}

EMSCRIPTEN_KEEPALIVE void klv5_web_mouse_button(int button, int down) {
  // Other buttons are dropped here, so a queued button number is always 0 to 2.
  if (button < 0 || button > 2) return;
  PageEvent e;
  e.kind = PageEvent::Kind::MouseButton;
  e.button = button;
  e.down = down != 0;
  ThePageInput().events.push_back(e);
}

EMSCRIPTEN_KEEPALIVE void klv5_web_wheel(int notches) {
  for (const KeyStroke& key : BiosKeysForWheel(notches)) Queue(key);
}

// `out` must have room for six ints.
EMSCRIPTEN_KEEPALIVE void klv5_web_place(int frameWidth, int frameHeight, int outWidth, int outHeight, int* out) {
  const FramePlacement p = PlaceFrame({frameWidth, frameHeight}, {outWidth, outHeight});
  out[0] = p.destination.x;
  out[1] = p.destination.y;
  out[2] = p.destination.width;
  out[3] = p.destination.height;
  // These two are multiples of the frame size, not pixels: 3 makes a 320 pixel wide frame 960
  // wide.
  out[4] = p.prescale.width;
  out[5] = p.prescale.height;
}

EMSCRIPTEN_KEEPALIVE void klv5_web_close() { ThePageInput().closeRequested = true; }

}  // extern "C"
