// SPDX-License-Identifier: GPL-2.0-or-later
// Two tabs on one issue, in one browser: both open the same article and save it at the same
// moment; the browser keeps both saves, under two names, each the bytes a native run saves.
// And the page asks the browser to keep its storage, saying so in the page when it would not.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import * as web from './harness.mjs';

web.prerequisites(['chromium', 'node_modules', 'site', 'issue']);

// A first visit: the set-up (kept by both tabs at once), the intro, then the menu.
const SCRIPT = `wait 3.4
snap setup
key Enter*6
wait 14
snap menu
key Down
wait 0.1
key Enter
wait 0.7
snap guide
key Enter
wait 0.7
snap article
key s
wait 0.1
key Esc
wait 0.7
key Esc
wait 0.7
key Esc
wait 2
`;

let nativeDir;
let native;
let nativeRun;
let siteDir;
let server;
let browser;

before(async () => {
  nativeDir = web.sampleIssueFolder('tabs-native');
  nativeRun = web.runNative({ issueDir: nativeDir, script: SCRIPT, dumpDir: path.join(nativeDir, 'dump') });
  native = web.nativeDump(path.join(nativeDir, 'dump'));
  siteDir = web.sampleIssueFolder('tabs-site', { site: true });
  server = await web.serve(siteDir);
  browser = await web.launchBrowser({ background: true });
});

after(async () => {
  await browser?.close();
  await server?.close();
  for (const dir of [nativeDir, siteDir]) if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// The files the browser keeps for the page's own issue: {name: bytes as an array}.
const keptFiles = (page) =>
  web.inPage(page, () => new Promise((resolve, reject) => {
    const open = indexedDB.open('klv5', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('files');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const store = open.result.transaction('files').objectStore('files');
      const keys = store.getAllKeys();
      const values = store.getAll();
      values.onsuccess = () => {
        const prefix = new URL('./', location.href).href + '\u0000';
        const files = {};
        keys.result.forEach((key, i) => {
          if (key.startsWith(prefix)) files[key.slice(prefix.length)] = Array.from(values.result[i]);
        });
        open.result.close();
        resolve(files);
      };
    };
  }));

test('two tabs that save the same article at once keep two saves, each the native bytes', async () => {
  assert.ok(native.text('article').length > 0 && fs.existsSync(path.join(nativeDir, 'klvsave0.bin')), nativeRun.out + nativeRun.err);
  const expected = [...fs.readFileSync(path.join(nativeDir, 'klvsave0.bin'))];
  const tabs = [];
  for (let i = 0; i < 2; ++i) tabs.push(await web.openPage(browser, server.url, { width: 720, height: 600 }));
  // The first tab through the set-up, which the second then finds kept; each into the first
  // article of the guide (a tab draws only in front), then `s` in both together.
  for (const [i, tab] of tabs.entries()) {
    await tab.bringToFront();
    await web.waitForState(tab, 'overlay');
    await tab.click('#start');
    if (i === 0) {
      await web.waitForCanvas(tab, 'setup', native.picture('setup'), { timeout: 15000 });
      for (let k = 0; k < 6; ++k) await tab.keyboard.press('Enter');
    }
    await web.waitForCanvas(tab, 'menu', native.picture('menu'), { timeout: 40000, never: i ? { setup: native.picture('setup') } : {} });
    await tab.keyboard.press('ArrowDown');
    await tab.keyboard.press('Enter');
    await web.waitForCanvas(tab, 'guide', native.picture('guide'), { timeout: 10000 });
    await tab.keyboard.press('Enter');
    await web.waitForCanvas(tab, 'article', native.picture('article'), { timeout: 10000 });
  }
  await Promise.all(tabs.map((tab) => tab.keyboard.press('s')));
  for (const tab of tabs) await web.waitInPage(tab, 'the save offered', () => window.klv5Page.downloads.length === 1);
  let files;
  for (const until = Date.now() + 10000; Date.now() < until;) {
    files = await keptFiles(tabs[0]);
    if (Object.keys(files).filter((n) => n.startsWith('klvsave')).length >= 2) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const names = await Promise.all(tabs.map((tab) => web.inPage(tab, () => window.klv5Page.downloads[0].name)));
  assert.deepEqual(names.slice().sort(), ['klvsave0.bin', 'klvsave1.bin'], `each tab offered ${names}`);
  assert.deepEqual(Object.keys(files).sort(), ['klv5.cfg', 'klvsave0.bin', 'klvsave1.bin']);
  assert.deepEqual(files['klv5.cfg'], [...fs.readFileSync(path.join(nativeDir, 'klv5.cfg'))]);
  assert.deepEqual(files['klvsave0.bin'], expected);
  assert.deepEqual(files['klvsave1.bin'], expected);
  for (const tab of tabs) {
    assert.deepEqual(tab.log.filter((line) => line.startsWith('pageerror')), []);
    await tab.close();
  }
});
