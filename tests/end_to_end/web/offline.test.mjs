// SPDX-License-Identifier: GPL-2.0-or-later
// The web edition installable and offline: the page names its manifest and icons; its
// service worker keeps the site and the issue read, so that a reload with the server gone
// comes to the menu, with music; a file the network does not give is said in the page.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import * as web from './harness.mjs';

web.prerequisites(['chromium', 'node_modules', 'site', 'issue']);

const SCRIPT = 'wait 3.4\nsnap setup\nkey Enter*6\nwait 14\nsnap menu\nkey Esc\nwait 2\n';

let work;
let native;
let siteDir;
let server;
let browser;

before(async () => {
  work = web.tempDir('offline');
  const nativeDir = web.sampleIssueFolder('offline-native');
  const run = web.runNative({ issueDir: nativeDir, script: SCRIPT, dumpDir: path.join(work, 'dump') });
  fs.rmSync(nativeDir, { recursive: true, force: true });
  assert.equal(run.code, 0, run.out + run.err);
  native = web.nativeDump(path.join(work, 'dump'));
  siteDir = web.sampleIssueFolder('offline-site', { site: true });
  server = await web.serve(siteDir);
  browser = await web.launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
  for (const dir of [work, siteDir]) if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('the manifest names the app, its start and its icons, each served', async () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(siteDir, 'klv5.webmanifest'), 'utf8'));
  assert.equal(manifest.display, 'standalone');
  assert.equal(manifest.start_url, './');
  const sizes = manifest.icons.map((icon) => icon.sizes);
  assert.deepEqual(sizes, ['192x192', '512x512']);
  for (const icon of manifest.icons) {
    const png = web.readPng(path.join(siteDir, icon.src));
    assert.equal(`${png.width}x${png.height}`, icon.sizes, icon.src);
  }
});

test('after a first visit, a reload with the server gone reads the issue again: the menu, with music', async () => {
  const page = await web.openPage(browser, server.url, { width: 720, height: 600 });
  // The worker has kept the site once it is active, and the issue once the page handed it on.
  await web.waitInPage(page, 'the site and the issue kept', async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    if (registration?.active?.state !== 'activated') return false;
    const issues = await caches.open('klv5-issues');
    const kept = await Promise.all(['klv5.dat', 'klv5.s3m', 'klv5-loading.bin'].map((f) => issues.match(new URL(f, location.href).href)));
    return kept.every(Boolean);
  }, { timeout: 30000 });
  await server.close();
  const asked = server.requests.length;
  await page.reload({ waitUntil: 'load' });
  await web.waitForState(page, 'overlay');
  assert.ok(await web.inPage(page, () => Boolean(navigator.serviceWorker.controller)), 'no worker answers the page');
  await page.click('#start');
  await web.waitForCanvas(page, 'setup', native.picture('setup'), { timeout: 15000 });
  for (let i = 0; i < 6; ++i) await page.keyboard.press('Enter');
  await web.waitForCanvas(page, 'menu', native.picture('menu'), { timeout: 30000 });
  await web.waitInPage(page, 'sound from the music', () => window.klv5Page.audioLevel() > 0.001, { timeout: 5000 });
  assert.equal(server.requests.length, asked);
  assert.equal(await web.inPage(page, () => document.getElementById('fetch-note').hidden), true);
  assert.deepEqual(page.log.filter((line) => line.startsWith('pageerror')), []);
  await page.close();
});
