// SPDX-License-Identifier: GPL-2.0-or-later
// The web backend's imports: each hands its call to the page's klv5Host object, which the
// page sets on the module before the program starts.
mergeInto(LibraryManager.library, {
  klv5_host_present: function (rgba, width, height) {
    Module['klv5Host'].present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  },
  klv5_host_screen_text: function (dump) {
    const host = Module['klv5Host'];
    if (host.screenText) host.screenText(UTF8ToString(dump));
  },
  klv5_host_write: function (stream, bytes, length) {
    Module['klv5Host'].hostWrite(stream, HEAPU8.slice(bytes, bytes + length));
  },
  klv5_host_ended: function (exitCode) {
    Module['klv5Host'].ended(exitCode);
  },
  klv5_host_snapshot: function (name, rgba, width, height, text) {
    Module['klv5Host'].snapshot(UTF8ToString(name), HEAPU8.slice(rgba, rgba + width * height * 4), width, height,
                                UTF8ToString(text));
  },
  klv5_host_audio_start: function (rate, channels, bits, amplification, surround) {
    return Module['klv5Host'].audioStart(rate, channels, bits, amplification, surround !== 0) ? 1 : 0;
  },
  klv5_host_audio_load: function (bytes, length) {
    return Module['klv5Host'].audioLoad(HEAPU8.slice(bytes, bytes + length)) ? 1 : 0;
  },
  klv5_host_audio_unload: function () {
    Module['klv5Host'].audioUnload();
  },
  klv5_host_audio_frames_played: function () {
    return Module['klv5Host'].audioFramesPlayed();
  },
  klv5_host_audio_stop: function () {
    Module['klv5Host'].audioStop();
  },
  // Waits (Asyncify) for the page to hold the folder; a release returns at once.
  klv5_host_hold_folder: function (hold) {
    if (!hold) {
      Module['klv5Host'].releaseFolder();
      return;
    }
    return Asyncify.handleAsync(() => Module['klv5Host'].holdFolder());
  },
});
