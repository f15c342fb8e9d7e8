// SPDX-License-Identifier: GPL-2.0-or-later
// `klvpack export --format=web` of the sample issue, served as it is by a static server, is a
// working site: a visitor's click starts the reader, the set-up comes and then the menu,
// with music (the mixer's files came along), each screen as the native reader shows it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import * as web from './harness.mjs';

web.prerequisites(['chromium', 'node_modules', 'site', 'issue', 'klvpack']);

const SCRIPT = 'wait 3.4\nsnap setup\nkey Enter*6\nwait 14\nsnap menu\nkey Esc\nwait 2\n';

let work;
let exported;
let native;
let server;
let browser;

before(async () => {
  work = web.tempDir('export');
  const nativeDir = web.sampleIssueFolder('export-native');
  const run = web.runNative({ issueDir: nativeDir, script: SCRIPT, dumpDir: path.join(work, 'dump') });
  fs.rmSync(nativeDir, { recursive: true, force: true });
  assert.equal(run.code, 0, run.out + run.err);
  native = web.nativeDump(path.join(work, 'dump'));
  exported = path.join(work, 'site');
  browser = await web.launchBrowser({ autoplay: false });
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

test('klvpack exports the sample issue with the web build', () => {
  const r = spawnSync(web.places.klvpack, ['export', '--format=web', `--web-dir=${web.places.site}`, web.places.issue, exported], {
    encoding: 'utf8',
  });
  assert.equal(r.status, 0, r.stdout + r.stderr);
  for (const f of ['index.html', 'klv5.js', 'klv5.wasm', 'klv5.dat', 'klv5.s3m', 'klv5-loading.bin', 'klv5-sw.js', 'klv5.webmanifest']) {
    assert.ok(fs.existsSync(path.join(exported, f)), `the export has no ${f}`);
  }
});

test('the exported site, served alone, opens and reaches the menu with music', async () => {
  server = await web.serve(exported);
  const page = await web.openPage(browser, server.url, { width: 720, height: 600 });
  await web.waitForState(page, 'overlay');
  await page.click('#start');
  await web.waitForCanvas(page, 'setup', native.picture('setup'), { timeout: web.PATIENCE });
  for (let i = 0; i < 6; ++i) await page.keyboard.press('Enter');
  await web.waitForCanvas(page, 'menu', native.picture('menu'), { timeout: web.PATIENCE });
  await web.waitInPage(page, 'sound from the music', () => window.klv5Page.audioLevel() > 0.001, { timeout: web.PATIENCE });
  // Everything the page (and its service worker) asked for is in the export.
  const missing = server.requests.filter((p) => !fs.existsSync(path.join(exported, decodeURIComponent(p))));
  assert.deepEqual([...new Set(missing)], []);
  await page.close();
});
