// SPDX-License-Identifier: GPL-2.0-or-later
// The loading screen in the web edition: a returning reader (a klv5.cfg kept, so no set-up)
// first meets the screen that the native reader shows from the payload behind its executable.
// For the sample issue and the test fixture's issue, each snapshot of the page's run, from
// the loading screen with its status lines to the intro, equals the native headless one.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import * as web from './harness.mjs';

web.prerequisites(['chromium', 'node_modules', 'site', 'issue']);

const SCRIPT = 'wait 2.5\nsnap loading\nwait 0.5\nsnap status-1\nwait 0.5\nsnap status-2\nwait 0.5\nsnap status-3\nwait 1\nsnap intro\n';
const fixtureIssue = path.join(web.places.issue, '..', 'fixture-issue');
const ISSUES = {
  sample: [path.join(web.places.issue, 'klv5.dat'), path.join(web.places.issue, 'klv5.s3m')],
  fixture: [path.join(fixtureIssue, 'klv5.dat'), path.join(fixtureIssue, 'klv5.s3m')],
};

let work;
let server;
let browser;

before(async () => {
  work = web.tempDir('loading');
  const site = web.copyInto(path.join(work, 'site'), web.places.site);
  for (const [name, files] of Object.entries(ISSUES)) {
    for (const dir of [path.join(work, 'native', name), path.join(site, name)]) {
      web.copyInto(dir, ...files, path.join(fixtureIssue, 'klv5.cfg'));
      fs.writeFileSync(path.join(dir, 'loading.txt'), SCRIPT);
    }
  }
  server = await web.serve(site);
  browser = await web.launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

for (const name of Object.keys(ISSUES)) {
  describe(`the ${name} issue with a kept klv5.cfg`, () => {
    let native;
    let nativeRun;
    let page;

    before(async () => {
      const dir = path.join(work, 'native', name);
      nativeRun = web.runNative({ issueDir: dir, script: SCRIPT, dumpDir: path.join(dir, 'dump') });
      native = web.nativeDump(path.join(dir, 'dump'));
      page = await web.openPage(browser, `${server.url}index.html?issue=${name}/&script=loading.txt`);
      await web.waitForState(page, 'ended', 60000);
    });

    after(async () => {
      await page?.close();
    });

    test('the native reader shows its loading screen, then the intro', () => {
      assert.ok(native.text('loading').includes('Kelva'), native.text('loading'));
      assert.ok(native.text('intro').startsWith('mode 13h'), native.text('intro'));
      assert.notEqual(nativeRun.code, null, nativeRun.err);
    });

    test('every snapshot of the page equals the native one, and the run ends alike', async () => {
      assert.deepEqual((await web.snapshotNames(page)).sort(), native.names());
      for (const snap of native.names()) {
        const shown = await web.snapshot(page, snap);
        assert.equal(shown.text, native.text(snap), `${snap}: the text dump differs`);
        assert.equal(web.pictureDifference(shown, native.picture(snap)), null, `${snap}: the picture differs`);
      }
      assert.equal(await web.inPage(page, () => window.klv5Page.exitCode), nativeRun.code);
    });
  });
}
