// SPDX-License-Identifier: GPL-2.0-or-later
// A sample issue whose klv5.dat is damaged (a byte of its packed stream changed), served with
// the web edition: the visitor sees the reader's refusal, "KLV_ERROR : Datafile damaged!
// (klv5.dat)", on the canvas, as the native reader leaves it on the screen, and the run
// ends with the native exit code. Deterministic mode shows it in its exit snapshot.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import * as web from './harness.mjs';

web.prerequisites(['chromium', 'node_modules', 'site', 'issue']);

const SCRIPT = 'wait 10\n';
const ERROR_LINE = 'KLV_ERROR : Datafile damaged! (klv5.dat)';

let nativeDir;
let nativeRun;
let native;
let siteDir;
let server;
let browser;

before(async () => {
  nativeDir = web.sampleIssueFolder('damaged-native', { damaged: true });
  nativeRun = web.runNative({ issueDir: nativeDir, script: SCRIPT, dumpDir: path.join(nativeDir, 'dump') });
  native = web.nativeDump(path.join(nativeDir, 'dump'));
  siteDir = web.sampleIssueFolder('damaged-site', { site: true, damaged: true });
  fs.writeFileSync(path.join(siteDir, 'wait.txt'), SCRIPT);
  server = await web.serve(siteDir);
  browser = await web.launchBrowser({ autoplay: false });
});

after(async () => {
  await browser?.close();
  await server?.close();
  for (const dir of [nativeDir, siteDir]) if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('the native reader refuses the damaged file', () => {
  assert.equal(nativeRun.code, 1, nativeRun.out + nativeRun.err);
  assert.ok(nativeRun.out.startsWith(`${ERROR_LINE}\n`), nativeRun.out);
  assert.equal(native.text('exit').split('\n')[0].trimEnd(), ERROR_LINE);
});

test('deterministic mode: the exit snapshot shows the error, as the native one does', async () => {
  const page = await web.openPage(browser, `${server.url}index.html?script=wait.txt`);
  try {
    await web.waitForState(page, 'ended', web.PATIENCE);
    assert.equal(await web.inPage(page, () => window.klv5Page.exitCode), nativeRun.code);
    const exit = await web.snapshot(page, 'exit');
    assert.ok(exit, `no exit snapshot${web.logOf(page)}`);
    assert.equal(exit.text, native.text('exit'));
    assert.equal(web.pictureDifference(exit, native.picture('exit')), null);
    // And the canvas shows it too.
    await web.waitForCanvas(page, 'exit', native.picture('exit'), { timeout: web.PATIENCE });
  } finally {
    await page.close();
  }
});

test('real time: after the click the canvas shows the error and the run ends', async () => {
  const page = await web.openPage(browser, server.url, { width: 720, height: 600 });
  try {
    await web.waitForState(page, 'overlay');
    await page.click('#start');
    await web.waitForState(page, 'ended', web.PATIENCE);
    assert.equal(await web.inPage(page, () => window.klv5Page.exitCode), nativeRun.code);
    await web.waitForCanvas(page, 'exit', native.picture('exit'), { timeout: web.PATIENCE });
    assert.ok(page.log.some((line) => line.includes(ERROR_LINE)), `the console has no ${ERROR_LINE}${web.logOf(page)}`);
  } finally {
    await page.close();
  }
});
