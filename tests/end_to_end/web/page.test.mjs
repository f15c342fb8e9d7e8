// SPDX-License-Identifier: GPL-2.0-or-later
// The page around the PC, without a whole run of the magazine: ?script= is read from this
// site alone; a first visit asks for nothing that is not there; the footer fits a small
// window; the phone's key row names keys the reader knows; a dropped folder's files are read.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import * as web from './harness.mjs';

web.prerequisites(['chromium', 'node_modules', 'site', 'issue']);

let siteDir;
let otherDir;
let server;
let other;
let browser;

before(async () => {
  siteDir = web.sampleIssueFolder('page', { site: true });
  otherDir = web.tempDir('page-other');
  fs.writeFileSync(path.join(otherDir, 'evil.txt'), 'wait 1\nsnap evil\n');
  server = await web.serve(siteDir);
  // Another port is another origin.
  other = await web.serve(otherDir);
  browser = await web.launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
  await other?.close();
  for (const dir of [siteDir, otherDir]) if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('?script= from another site is refused: nothing fetched from it, nothing run, the page says why', async () => {
  for (const script of [`${other.url}evil.txt`, `//127.0.0.1:${new URL(other.url).port}/evil.txt`]) {
    const page = await web.openPage(browser, `${server.url}index.html?script=${encodeURIComponent(script)}`);
    try {
      await web.waitInPage(page, 'the refusal', () => document.getElementById('overlay-note').textContent.includes('not on this site'));
      assert.equal(await web.inPage(page, () => window.klv5Page.state), 'overlay');
      assert.deepEqual(await web.snapshotNames(page), []);
    } finally {
      await page.close();
    }
  }
  assert.deepEqual(other.requests, []);
});

test('a first visit asks the site for no file it has not got', async () => {
  const page = await web.openPage(browser, server.url);
  try {
    await page.click('#start');
    await web.waitForState(page, 'running', 10000);
    await web.waitInPage(page, 'a frame', () => window.klv5Page.presents > 0);
    const missing = server.requests.filter((p) => !fs.existsSync(path.join(siteDir, decodeURIComponent(p === '/' ? '/index.html' : p))));
    assert.deepEqual(missing, []);
    assert.deepEqual(page.log.filter((line) => /404|pageerror/.test(line)), []);
  } finally {
    await page.close();
  }
});

test('the footer is whole at 333 × 257 and says how the focus leaves the PC', async () => {
  const page = await web.openPage(browser, server.url, { width: 333, height: 257 });
  try {
    const box = await web.inPage(page, () => {
      const tools = document.getElementById('tools');
      const boxes = [...tools.children].map((c) => c.getBoundingClientRect());
      return {
        right: Math.max(...boxes.map((b) => b.right)),
        bottom: Math.max(...boxes.map((b) => b.bottom)),
        left: Math.min(...boxes.map((b) => b.left)),
        top: tools.getBoundingClientRect().top,
        overflowing: tools.scrollWidth > tools.clientWidth || document.documentElement.scrollWidth > innerWidth,
        note: document.getElementById('focus-note').textContent,
      };
    });
    assert.ok(box.left >= 0 && box.right <= 333 && box.bottom <= 257 && box.top > 0, JSON.stringify(box));
    assert.equal(box.overflowing, false);
    assert.match(box.note, /Tab/);
  } finally {
    await page.close();
  }
});

test('on a touch screen the key row shows, with Home, End and d, each a key the reader knows', async () => {
  const page = await web.openPage(browser, null);
  try {
    await page.setViewport({ width: 400, height: 700, hasTouch: true, isMobile: true });
    await page.goto(server.url, { waitUntil: 'load' });
    const keys = await web.inPage(page, async () => {
      const { default: create } = await import('./klv5.js');
      const module = await create({ klv5Host: {} });
      const row = document.getElementById('keys');
      return {
        shown: getComputedStyle(row).display !== 'none',
        keys: [...row.querySelectorAll('button')].map((b) => [b.dataset.key, module.ccall('klv5_web_named_key', 'number', ['string'], [b.dataset.key])]),
      };
    });
    assert.ok(keys.shown, 'the key row is hidden');
    for (const name of ['Home', 'End', 'd', 'Esc', 'Enter', 'PgUp', 'PgDn']) {
      assert.ok(keys.keys.some(([k]) => k === name), `no ${name} in the key row`);
    }
    assert.deepEqual(keys.keys.filter(([, known]) => known !== 1), []);
  } finally {
    await page.close();
  }
});

test("a dropped folder's files are read, in every batch; one the browser will not read is said", async () => {
  const page = await web.openPage(browser, server.url);
  try {
    const result = await web.inPage(page, async () => {
      const { droppedFiles } = await import('./klv5-drop.js');
      const file = (name) => ({ isFile: true, name, file: (ok) => ok(new File([name], name)) });
      // A folder that hands out its entries two at a time, with a subfolder among them.
      const folder = (entries) => ({
        isFile: false,
        createReader() {
          let at = 0;
          return { readEntries: (ok) => { at += 2; setTimeout(() => ok(entries.slice(at - 2, at))); } };
        },
      });
      const broken = { isFile: false, createReader: () => ({ readEntries: (ok, fail) => fail(new DOMException('no')) }) };
      const item = (entry) => ({ kind: 'file', webkitGetAsEntry: () => entry, getAsFile: () => null });
      const one = await droppedFiles({
        items: [item(folder([file('klv5.dat'), folder([file('inner.txt')]), file('klv5.s3m'), file('klv5.cfg'), file('notes.txt')]))],
        files: [],
      });
      const two = await droppedFiles({ items: [item(broken), item(file('klv5.dat'))], files: [] });
      return { one: one.files.map((f) => f.name), oneNote: one.note, two: two.files.map((f) => f.name), twoNote: two.note };
    });
    assert.deepEqual(result.one, ['klv5.dat', 'klv5.s3m', 'klv5.cfg', 'notes.txt']);
    assert.equal(result.oneNote, '');
    assert.deepEqual(result.two, ['klv5.dat']);
    assert.match(result.twoNote, /did not let the page read a folder/);
  } finally {
    await page.close();
  }
});

test('the page asks the browser to keep its storage and says so in the page when it would not', async () => {
  const context = browser.defaultBrowserContext();
  for (const [granted, permissions] of [[false, []], [true, ['persistent-storage']]]) {
    await context.overridePermissions(server.url, permissions);
    const page = await web.openPage(browser, server.url);
    try {
      await page.click('#start');
      const kept = await web.waitInPage(page, 'the answer', () => window.klv5Page.storageKept !== null && { kept: window.klv5Page.storageKept });
      assert.equal(kept.kept, granted);
      const note = await web.inPage(page, () => ({ hidden: document.getElementById('storage-note').hidden, text: document.getElementById('storage-note').textContent }));
      assert.equal(note.hidden, granted, JSON.stringify(note));
      assert.match(note.text, /may clear the saves/);
    } finally {
      await page.close();
    }
  }
  await context.clearPermissionOverrides();
});

test('a file the network does not give is said in the page; one that is not there is not', async () => {
  const page = await web.openPage(browser, null);
  try {
    await page.setBypassServiceWorker(true);
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (request.url().endsWith('/klv5.s3m')) request.abort('internetdisconnected');
      else request.continue();
    });
    await page.goto(`${server.url}index.html?issue=./`, { waitUntil: 'load' });
    const note = await web.waitInPage(page, 'the word', () => !document.getElementById('fetch-note').hidden && document.getElementById('fetch-note').textContent);
    // klv5.cfg, asked of an ?issue= folder, is not there: a 404, no failure.
    assert.equal(note, 'Could not fetch klv5.s3m: the network or the site is not there.');
  } finally {
    await page.close();
  }
});
