// SPDX-License-Identifier: GPL-2.0-or-later
// The web edition in real time, as a visitor meets it, in a browser that keeps its autoplay
// policy: the page waits behind its overlay, silent, until the click; the first visit goes
// through the set-up with the keys the native tests press; the music sounds; Down and Enter
// open the reader's guide, Enter its first article, and `s` saves it: the download holds
// the bytes a native run of the same keys writes to klvsave0.bin. A reload keeps klv5.cfg:
// the second visit comes to the menu without the set-up. Each screen is waited for on the
// canvas, compared with the native reader's frame of it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import * as web from './harness.mjs';

web.prerequisites(['chromium', 'node_modules', 'site', 'issue']);

// The native run of the same keys, with a frame of each screen the page is to show.
const SCRIPT = `wait 3.4
snap setup
key Enter*6
wait 14
snap menu
key Down
wait 0.1
snap menu-guide
key Enter
wait 0.7
snap guide
key Enter
wait 0.7
snap article
key s
wait 0.1
snap saved
key Esc
wait 0.7
key Esc
wait 0.7
key Esc
wait 2
`;

let nativeDir;
let nativeRun;
let native;
let siteDir;
let server;
let browser;
let downloads;
let page;

before(async () => {
  nativeDir = web.sampleIssueFolder('realtime-native');
  nativeRun = web.runNative({ issueDir: nativeDir, script: SCRIPT, dumpDir: path.join(nativeDir, 'dump') });
  native = web.nativeDump(path.join(nativeDir, 'dump'));
  siteDir = web.sampleIssueFolder('realtime-site', { site: true });
  server = await web.serve(siteDir);
  browser = await web.launchBrowser({ autoplay: false });
  downloads = await web.catchDownloads(browser);
  page = await web.openPage(browser, server.url, { width: 720, height: 600 });
});

after(async () => {
  await downloads?.close();
  await browser?.close();
  await server?.close();
  for (const dir of [nativeDir, siteDir]) if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

const screen = (name) => native.picture(name);

test('the native run saves the article', () => {
  assert.equal(nativeRun.code, 0, nativeRun.out + nativeRun.err);
  assert.ok(native.text('saved').includes('Article Saved (klvsave0.bin)'), native.text('saved'));
  assert.ok(fs.statSync(path.join(nativeDir, 'klvsave0.bin')).size > 0);
});

// The steps below go on from one another in the one page.

// Nothing before the click: as the page waits for it, and (the next step checks the time of
// the first frame) at any moment before it.
test('before the click: the overlay, nothing drawn, no sound', async () => {
  assert.equal(await web.waitForState(page, 'overlay'), 'overlay');
  assert.deepEqual(
    await web.inPage(page, () => ({
      state: window.klv5Page.state,
      firstFrameAt: window.klv5Page.firstFrameAt,
      level: window.klv5Page.audioLevel(),
      overlay: !document.getElementById('overlay').hidden,
    })),
    { state: 'overlay', firstFrameAt: null, level: 0, overlay: true },
  );
});

test('the click starts the reader: the set-up first, then the menu, with music', async () => {
  const clickedAt = await web.inPage(page, () => performance.now());
  await page.click('#start');
  await web.waitForState(page, 'running', web.PATIENCE);
  const firstFrameAt = await web.waitInPage(page, 'the first frame', () => window.klv5Page.firstFrameAt);
  assert.ok(firstFrameAt >= clickedAt, `the first frame came at ${firstFrameAt} ms, before the click at ${clickedAt} ms`);
  await web.waitForCanvas(page, 'setup', screen('setup'), { timeout: web.PATIENCE });
  for (let i = 0; i < 6; ++i) await page.keyboard.press('Enter');
  await web.waitForCanvas(page, 'menu', screen('menu'), { timeout: web.PATIENCE });
  await web.waitInPage(page, 'sound from the music', () => window.klv5Page.audioLevel() > 0.001, { timeout: web.PATIENCE });
});

test('Down and Enter open the guide, Enter its first article, and s saves it as a download', async () => {
  await page.keyboard.press('ArrowDown');
  await web.waitForCanvas(page, 'menu-guide', screen('menu-guide'), { timeout: web.PATIENCE });
  await page.keyboard.press('Enter');
  await web.waitForCanvas(page, 'guide', screen('guide'), { timeout: web.PATIENCE });
  await page.keyboard.press('Enter');
  await web.waitForCanvas(page, 'article', screen('article'), { timeout: web.PATIENCE });
  await page.keyboard.press('s');
  await web.waitForCanvas(page, 'saved', screen('saved'), { timeout: web.PATIENCE });
  const expected = fs.readFileSync(path.join(nativeDir, 'klvsave0.bin'));
  const downloaded = await downloads.waitFor('klvsave0.bin');
  assert.ok(downloaded.equals(expected), `the download has ${downloaded.length} bytes, not the native ${expected.length}`);
  const offered = await web.inPage(page, () => window.klv5Page.downloads.map((d) => d.name));
  assert.deepEqual(offered, ['klvsave0.bin']);
  const bytes = await web.bytesFromPage(page, () => window.klv5Page.downloads[0].bytes);
  assert.ok(bytes.equals(expected));
  assert.deepEqual(page.log.filter((line) => line.startsWith('pageerror')), [], 'the page threw');
});

test('a reload keeps klv5.cfg: the second visit comes to the menu without the set-up', async () => {
  await page.reload({ waitUntil: 'load' });
  await web.waitForState(page, 'overlay');
  await page.click('#start');
  await web.waitForCanvas(page, 'menu', screen('menu'), { timeout: web.PATIENCE, never: { setup: screen('setup') } });
});

test('Tab hands the focus to the page, Shift+Tab back to the PC, whose keys then work again', async () => {
  const focused = () => web.inPage(page, () => (document.activeElement === window.klv5Page.canvas ? 'canvas' : document.activeElement?.closest('#tools, #keys')?.id || document.activeElement?.tagName));
  assert.equal(await focused(), 'canvas');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'tools');
  assert.equal(await web.inPage(page, () => window.klv5Page.state), 'running');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await focused(), 'canvas');
  await page.keyboard.press('ArrowDown');
  await web.waitForCanvas(page, 'menu-guide', screen('menu-guide'), { timeout: 5000 });
  await page.keyboard.press('ArrowUp');
  await web.waitForCanvas(page, 'menu', screen('menu'), { timeout: 5000 });
});

test('Esc in the menu ends the magazine: the page says so, without an error, and a key reads it again', async () => {
  await page.keyboard.press('Escape');
  await web.waitInPage(page, 'the offer to read again', () => !document.getElementById('overlay').hidden);
  const shown = await web.inPage(page, () => ({
    state: window.klv5Page.state,
    note: document.getElementById('overlay-note').textContent,
    button: document.getElementById('start').textContent,
  }));
  assert.equal(shown.state, 'ended');
  assert.match(shown.note, /The magazine has ended/);
  assert.equal(shown.button, 'Read it again');
  assert.deepEqual(page.log.filter((line) => line.startsWith('pageerror')), [], 'the page threw at the end');
  await page.keyboard.press('Enter');
  await web.waitForState(page, 'running', 10000);
  await web.waitForCanvas(page, 'menu', screen('menu'), { timeout: 30000, never: { setup: screen('setup') } });
  await web.waitInPage(page, 'sound from the music', () => window.klv5Page.audioLevel() > 0.001, { timeout: 5000 });
});
