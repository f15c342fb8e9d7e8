// SPDX-License-Identifier: GPL-2.0-or-later
// The web edition's deterministic mode (?script=NAME) against the native reader: one headless
// script through the sample issue, from its first start (no klv5.cfg), run by the page in
// Chromium and by the native reader; every snapshot the page takes equals the native PNG
// pixel for pixel and the native text dump character for character: the set-up screen,
// three frames of the intro, the top menu, a framed article in both styles (720 and 640
// wide), a full-screen article, and the closing page the run ends on.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import * as web from './harness.mjs';

web.prerequisites(['chromium', 'node_modules', 'site', 'issue']);

// The top menu's entries: 0 "Welcome aboard" (framed), 4 "Credits and greetings" (full screen).
const SCRIPT = `wait 3.4
snap setup
key Enter*6
wait 1
snap intro-stars
wait 4
snap intro-rising
wait 4
snap intro-picture
wait 5
snap menu
key Enter
wait 0.7
snap framed
key a
wait 0.7
snap framed-ansi2
key a
wait 0.7
key Esc
wait 0.7
key Down*4
wait 0.1
key Enter
wait 0.7
snap full-screen
key Esc
wait 0.7
key Esc
wait 2
`;

// What each snapshot is (so that a script that went astray is told apart from a page that
// differs): its size and words of its text dump.
const SCREENS = [
  { name: 'setup', width: 720, words: 'sound set-up' },
  { name: 'intro-stars', width: 320, words: 'mode 13h' },
  { name: 'intro-rising', width: 320, words: 'mode 13h' },
  { name: 'intro-picture', width: 320, words: 'mode 13h' },
  { name: 'menu', width: 720, words: 'MAIN MENU' },
  { name: 'framed', width: 720, words: 'the reading room · Ansi style' },
  { name: 'framed-ansi2', width: 640, words: 'the reading room · Ansi/2 style' },
  { name: 'full-screen', width: 720, words: 'the people behind issue' },
  { name: 'exit', width: 720, words: 'Thank you for reading issue 5' },
];

let nativeDir;
let native;
let nativeRun;
let siteDir;
let server;
let browser;
let page;

before(async () => {
  nativeDir = web.sampleIssueFolder('native');
  nativeRun = web.runNative({ issueDir: nativeDir, script: SCRIPT, dumpDir: path.join(nativeDir, 'dump') });
  native = web.nativeDump(path.join(nativeDir, 'dump'));
  siteDir = web.sampleIssueFolder('deterministic', { site: true });
  fs.writeFileSync(path.join(siteDir, 'tour.txt'), SCRIPT);
  server = await web.serve(siteDir);
  browser = await web.launchBrowser();
  page = await web.openPage(browser, `${server.url}index.html?script=tour.txt`);
  await web.waitForState(page, 'ended', web.PATIENCE);
});

after(async () => {
  await browser?.close();
  await server?.close();
  for (const dir of [nativeDir, siteDir]) if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('the page runs the script to its end, with the native exit code and the same snapshots', async () => {
  assert.equal(nativeRun.code, 0, `native run: ${nativeRun.out}${nativeRun.err}`);
  assert.equal(await web.inPage(page, () => window.klv5Page.exitCode), nativeRun.code, web.logOf(page));
  assert.deepEqual((await web.snapshotNames(page)).sort(), native.names());
  assert.deepEqual(native.names(), SCREENS.map((s) => s.name).sort());
});

describe('each snapshot equals the native one', () => {
  for (const screen of SCREENS) {
    test(screen.name, async () => {
      const expected = native.picture(screen.name);
      const text = native.text(screen.name);
      assert.equal(expected.width, screen.width, `the native ${screen.name} is ${expected.width} wide`);
      assert.ok(text.includes(screen.words), `the native ${screen.name} is not the screen meant:\n${text}`);
      const shot = await web.snapshot(page, screen.name);
      assert.ok(shot, `no snapshot ${screen.name}${web.logOf(page)}`);
      assert.equal(shot.rgba.length, shot.width * shot.height * 4);
      const difference = web.pictureDifference(shot, expected);
      assert.equal(difference, null, `${screen.name}: ${difference}`);
      assert.equal(shot.text, text);
    });
  }
});
