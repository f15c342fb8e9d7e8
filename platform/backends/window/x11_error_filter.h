// SPDX-License-Identifier: GPL-2.0-or-later
// X errors that say only that a window had gone before a message reached it.
#pragma once

namespace klv5 {

// Puts a filter in front of Xlib's error handler, once per process, before SDL opens the
// display (SDL keeps the handler it finds and hands every error on to it).
//
// SDL wakes its own wait for events by sending a message to the window over a second
// connection to the X server. The server may take the window's destruction, asked on the
// first connection, before that message; the BadWindow it answers is read only when SDL
// closes the second connection, and Xlib's handler then ends the whole process with exit
// code 1, after the run had ended well. A BadWindow of a sent event is passed over; every
// other error goes on to the handler as before.
void InstallX11ErrorFilter();

}  // namespace klv5
