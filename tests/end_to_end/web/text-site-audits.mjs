// SPDX-License-Identifier: GPL-2.0-or-later
// What the text site's browser tests ask axe-core and Lighthouse (both from web/node_modules).
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import * as web from './harness.mjs';

const fromWeb = createRequire(path.join(web.places.web, 'package.json'));
const axeSource = fromWeb.resolve('axe-core/axe.min.js');

// axe-core's serious and critical findings: [{id, target, inScreen}], inScreen for a node
// inside the cells of the screen.
export async function seriousViolations(page) {
  return (await axeAudit(page)).serious;
}

// The ARIA rules that axe-core could not decide and leaves "for review", with their nodes.
export async function ariaReviews(page) {
  return (await axeAudit(page)).ariaReviews;
}

// Both from one run of axe-core: { serious, ariaReviews }.
export async function axeAudit(page) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.addScriptTag({ path: axeSource });
  return page.evaluate(async () => {
    // The nodes that pass are not needed: on a long article there are thousands.
    const result = await window.axe.run(document, { resultTypes: ['violations', 'incomplete'] });
    return {
      serious: result.violations
        .filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .flatMap((v) => v.nodes.map((n) => ({
          id: v.id,
          target: n.target.join(' '),
          inScreen: Boolean(document.querySelector(n.target[0])?.closest('pre.screen')),
        }))),
      ariaReviews: result.incomplete.filter((r) => r.id.startsWith('aria')).flatMap((r) => r.nodes.map((n) => `${r.id} ${n.target.join(' ')}`)),
    };
  });
}

// Asks for more contrast (and less motion): puppeteer does not know the feature, Chromium's
// DevTools protocol does.
export async function askForMoreContrast(page) {
  const cdp = await page.createCDPSession();
  await cdp.send('Emulation.setEmulatedMedia', {
    features: [{ name: 'prefers-reduced-motion', value: 'reduce' }, { name: 'prefers-contrast', value: 'more' }],
  });
  return page.evaluate(() => matchMedia('(prefers-contrast: more)').matches);
}

const DESKTOP = { formFactor: 'desktop', screenEmulation: { mobile: false, width: 1350, height: 940, deviceScaleFactor: 1, disabled: false } };
// The phone the reflow tests emulate.
export const PHONE = { formFactor: 'mobile', screenEmulation: { mobile: true, width: 390, height: 844, deviceScaleFactor: 3, disabled: false } };

// Lighthouse's accessibility score (0 to 1) of the URL, on a desktop screen unless `device`
// says otherwise, and the audits that failed.
export async function lighthouseAccessibility(browser, url, device = DESKTOP) {
  const { default: lighthouse } = await import(pathToFileURL(fromWeb.resolve('lighthouse')).href);
  const page = await browser.newPage();
  try {
    const { lhr } = await lighthouse(url, {
      output: 'json',
      onlyCategories: ['accessibility'],
      logLevel: 'error',
      ...device,
      disableFullPageScreenshot: true,
    }, {
      extends: 'lighthouse:default',
      // The site is static files from this machine: no need to wait for the network or the
      // processor to settle after the load.
      settings: { pauseAfterFcpMs: 0, pauseAfterLoadMs: 0, networkQuietThresholdMs: 0, cpuQuietThresholdMs: 0 },
    }, page);
    const failed = Object.values(lhr.audits).filter((a) => a.scoreDisplayMode === 'binary' && a.score === 0).map((a) => a.id);
    return { score: lhr.categories.accessibility.score, failed };
  } finally {
    await page.close();
  }
}
