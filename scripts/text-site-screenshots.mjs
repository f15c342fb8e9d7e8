#!/usr/bin/env node
// SPDX-License-Identifier: GPL-2.0-or-later
// The docs' pictures of the text site: the sample issue's welcome article as a phone shows it
// (reflowed, 390 CSS px wide) and in the exact screen view of a wide window. It exports the
// sample issue of the native build (make build) with its klvpack and photographs the pages
// in headless Chromium with web/node_modules' puppeteer-core (scripts/install-deps).
//   node scripts/text-site-screenshots.mjs [OUT_DIR]   (default: docs)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import * as web from '../tests/end_to_end/web/harness.mjs';

const outDir = path.resolve(process.argv[2] || path.join(path.dirname(new URL(import.meta.url).pathname), '..', 'docs'));
web.prerequisites(['chromium', 'node_modules', 'issue', 'klvpack']);

const work = web.tempDir('text-site-shots');
const site = path.join(work, 'site');
const r = spawnSync(web.places.klvpack, ['export', '--format=html', web.places.issue, site], { encoding: 'utf8' });
if (r.status !== 0) {
  console.error(`klvpack export: ${r.stdout}${r.stderr}`);
  process.exit(1);
}
const server = await web.serve(site);
const browser = await web.launchBrowser();
try {
  const shots = [
    // What a phone shows first: the header, the switch and the start of the prose.
    { file: 'text-site-phone.png', viewport: { width: 390, height: 700, deviceScaleFactor: 1, isMobile: true, hasTouch: true }, clip: null },
    // The exact view: the screen's first rows, at the cells' own size.
    { file: 'text-site-exact.png', viewport: { width: 800, height: 600 }, clip: 'pre.screen', rows: 20 },
  ];
  for (const shot of shots) {
    const page = await browser.newPage();
    await page.setViewport(shot.viewport);
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    await page.goto(`${server.url}welcome.html`, { waitUntil: 'load' });
    await page.evaluate(() => document.fonts.ready);
    let clip;
    if (shot.clip) {
      const box = await (await page.$(shot.clip)).boundingBox();
      clip = { x: box.x, y: box.y, width: box.width, height: Math.min(box.height, shot.rows * 16) };
    }
    const target = path.join(outDir, shot.file);
    fs.writeFileSync(target, await page.screenshot({ type: 'png', clip }));
    console.log(`${target}: ${fs.statSync(target).size} bytes`);
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
