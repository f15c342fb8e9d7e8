// SPDX-License-Identifier: GPL-2.0-or-later
// `klvpack export --format=html`: the text site of the sample issue and of an issue that
// fixtures/independent-issue.mjs writes on its own (no klvpack, no toolkit) in Chromium. Its screens
// draw as the renderer draws them, its text is the text of the cells, its search finds
// words, and axe-core finds nothing serious on its index, a page and an article.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { writeIndependentIssue } from './fixtures/independent-issue.mjs';
import * as web from './harness.mjs';
import { ariaReviews, askForMoreContrast, lighthouseAccessibility, seriousViolations } from './text-site-audits.mjs';

web.prerequisites(['chromium', 'node_modules', 'issue', 'klvpack']);
if (!fs.existsSync(path.join(web.places.web, 'node_modules', 'lighthouse'))) {
  console.log('SKIP: no lighthouse in web/node_modules (scripts/install-deps runs npm ci in web/)');
  process.exit(web.SKIP_CODE);
}

// Box drawing, blocks and shades (B0h-DFh) and the square FEh: the site hides them from
// assistive technology.
const PICTURE = /[\u2500-\u259f\u25a0]/gu;

let work;
let browser;

// Written before the suites are: they take its folder as they are declared.
const independentIssue = writeIndependentIssue(web.tempDir('independent-issue'), path.join(web.places.issue, 'klv5.s3m'));

// The browser and the work folder are the hooks of a suite around both issues': node's test
// runner may run a file's own after hooks once its event loop runs dry, which puppeteer's
// connection does not prevent, and so close the browser under a test that waits for it.
function sharedHooks() {
  before(async () => {
    work = web.tempDir('text-site');
    browser = await web.launchBrowser();
  });
  after(async () => {
    await browser?.close();
    if (work) fs.rmSync(work, { recursive: true, force: true });
    fs.rmSync(independentIssue, { recursive: true, force: true });
  });
}

function klvpack(...args) {
  const r = spawnSync(web.places.klvpack, args, { encoding: 'utf8' });
  assert.equal(r.status, 0, `klvpack ${args.join(' ')}: ${r.stdout}${r.stderr}`);
  return r.stdout.split('\n').filter(Boolean);
}

// A page at the site's URL, with motion reduced (blinking cells hold still, lit).
async function open(url) {
  const page = await web.openPage(browser, null, { width: 800, height: 600 });
  await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
  await page.goto(url, { waitUntil: 'load' });
  await page.evaluate(() => document.fonts.ready);
  return page;
}

// The share of the screen's pixels that equal the PNG's exactly.
async function sameShare(page, pngFile) {
  const shot = path.join(work, `shot-${path.basename(pngFile)}`);
  const screen = await page.$('pre.screen');
  fs.writeFileSync(shot, await screen.screenshot({ type: 'png', captureBeyondViewport: true }));
  const actual = web.readPng(shot);
  const expected = web.readPng(pngFile);
  assert.equal(`${actual.width}x${actual.height}`, `${expected.width}x${expected.height}`, `the screen's size for ${pngFile}`);
  let same = 0;
  for (let i = 0; i < expected.rgba.length; i += 4) if (actual.rgba.readUInt32BE(i) === expected.rgba.readUInt32BE(i)) ++same;
  return same / (expected.width * expected.height);
}

// The screen's lines as text, picture characters left out, spaces trimmed at the end; and
// what it hides from assistive technology: the hidden runs' text, and the picture characters
// it leaves to be read.
async function screenLines(page) {
  const { all, hidden, shown } = await page.evaluate(() => {
    const screen = document.querySelector('pre.screen');
    const copy = screen.cloneNode(true);
    const runs = [...copy.querySelectorAll('[aria-hidden="true"]')].map((h) => h.textContent);
    for (const h of copy.querySelectorAll('[aria-hidden="true"]')) h.remove();
    return { all: screen.textContent, hidden: runs, shown: copy.textContent };
  });
  const lines = all.split('\n').slice(0, -1).map((line) => line.replace(PICTURE, '').replace(/ +$/u, ''));
  return Object.assign(lines, { hidden, readPictures: shown.match(PICTURE) || [] });
}

// articleTitle, articleHeadings: the article's title and its sub-headings; nativeScript: keys that open the article in the framed pager of a headless reader, and a
// snapshot named article.
function checkSite(label, issueDir, { page: pageName, article: articleName, articleTitle, articleHeadings, nativeScript }) {
  describe(label, () => {
    let site;
    let pngDir;
    let ansi2Dir;
    let txtDir;
    let server;
    let htmlFiles;

    before(async () => {
      site = path.join(work, `${label}-site`);
      pngDir = path.join(work, `${label}-png`);
      txtDir = path.join(work, `${label}-txt`);
      htmlFiles = klvpack('export', '--format=html', issueDir, site).filter((f) => f.endsWith('.html')).map((f) => path.basename(f));
      ansi2Dir = path.join(work, `${label}-ansi2`);
      klvpack('export', '--format=png', issueDir, pngDir);
      klvpack('export', '--format=png', '--style=ansi2', issueDir, ansi2Dir);
      klvpack('export', '--format=txt', issueDir, txtDir);
      server = await web.serve(site);
    });
    after(async () => server?.close());

    test('a file for every page and article the text export has, the framed articles also in the Ansi/2 style', () => {
      const screens = fs.readdirSync(txtDir).map((f) => f.replace(/\.txt$/u, '.html'));
      const styled = htmlFiles.filter((f) => f.endsWith('-ansi2.html'));
      assert.ok(styled.includes(`${articleName}-ansi2.html`), `${articleName} in the Ansi/2 style`);
      for (const f of styled) assert.ok(screens.includes(f.replace(/-ansi2\.html$/u, '.html')), `${f} is an article's`);
      assert.deepEqual(htmlFiles.filter((f) => f !== 'index.html' && f !== 'search.html' && !styled.includes(f)).sort(), screens.sort());
    });

    test('a page and an article draw as the renderer draws them', async (t) => {
      // 720 pixels wide in 9-dot cells, 640 in the Ansi/2 style's 8-dot ones.
      for (const [name, png] of [
        [pageName, path.join(pngDir, `${pageName}.png`)],
        [articleName, path.join(pngDir, `${articleName}.png`)],
        [`${articleName}-ansi2`, path.join(ansi2Dir, `${articleName}.png`)],
      ]) {
        const page = await open(`${server.url}${name}.html`);
        const share = await sameShare(page, png);
        t.diagnostic(`${label} ${name}: ${(share * 100).toFixed(2)} % of the pixels as the renderer's`);
        assert.ok(share >= 0.99, `${name}: ${(share * 100).toFixed(2)} % of the pixels as the renderer's${web.logOf(page)}`);
        await page.close();
      }
    });

    test("every screen's text is the text export's, its decoration hidden and no word", async () => {
      const page = await web.openPage(browser, null);
      for (const file of htmlFiles.filter((f) => f !== 'index.html' && f !== 'search.html')) {
        const txt = file.replace(/(-ansi2)?\.html$/u, '.txt');
        await page.goto(`${server.url}${file}`, { waitUntil: 'domcontentloaded' });
        const expected = fs.readFileSync(path.join(txtDir, txt), 'utf8').split('\n').slice(0, -1)
          .map((line) => line.replace(PICTURE, '').replace(/ +$/u, ''));
        const lines = await screenLines(page);
        assert.deepEqual([...lines], expected, file);
        // Decoration alone is hidden, and every picture character is.
        assert.deepEqual(lines.hidden.filter((run) => /[\p{L}\p{N}]/u.test(run)), [], `${file}: words hidden`);
        assert.deepEqual(lines.readPictures, [], `${file}: picture characters read`);
      }
      await page.close();
    });

    // The framed pager shows an article's lines from its second one in full rows: the
    // reader's own screen, dumped by a headless run, holds them as the site's file does.
    test("an article's lines are those the reader's framed pager shows", async () => {
      const issueCopy = web.copyInto(path.join(work, `${label}-native-issue`), issueDir);
      const run = web.runNative({ issueDir: issueCopy, script: nativeScript, dumpDir: path.join(work, `${label}-dump`) });
      assert.equal(run.code, 0, run.out + run.err);
      const shown = web.nativeDump(path.join(work, `${label}-dump`)).text('article').split('\n')
        .slice(0, 25).map((line) => line.replace(PICTURE, '').replace(/ +$/u, ''));
      const page = await open(`${server.url}${articleName}.html`);
      const lines = [...(await screenLines(page))].slice(1, 15);
      await page.close();
      assert.equal(lines.length, 14);
      assert.ok(lines.some((line) => line !== ''), 'the article has words in its lines 2 to 15');
      const top = shown.findIndex((_, r) => lines.every((line, i) => shown[r + i] === line));
      assert.ok(top > 0, `the reader's screen holds ${articleName}'s lines 2 to 15:\n${shown.join('\n')}`);
    });

    // Chromium's accessibility tree, as a screen reader gets it: the article's title, then the
    // screen as a region of that name with its lines in order, its sub-headings as headings of
    // level 2, and no decoration.
    test("an article's accessibility tree reads its lines in order with its sub-headings as headings", async () => {
      const page = await open(`${server.url}${articleName}.html`);
      const tree = await page.accessibility.snapshot({ interestingOnly: false });
      await page.close();
      const reading = [];
      const regions = [];
      const walk = (node) => {
        if (node.role === 'region') regions.push(node.name);
        if (node.role === 'heading') reading.push({ heading: node.level, text: node.name.trim() });
        else if (node.role === 'StaticText' || node.role === 'text') reading.push({ text: node.name });
        if (node.role !== 'heading') for (const child of node.children || []) walk(child);
      };
      walk(tree);
      const screen = fs.readFileSync(path.join(txtDir, `${articleName}.txt`), 'utf8').split('\n');
      const headings = reading.filter((r) => r.heading).map((r) => `${r.heading} ${r.text}`);
      assert.deepEqual(headings, [`1 ${articleTitle}`, ...articleHeadings.map((h) => `2 ${h}`)]);
      assert.deepEqual(regions, [articleTitle], 'the screen, a region that the title names');
      for (const h of articleHeadings) assert.ok(screen.some((line) => line.trim() === h), `${h} is a line of ${articleName}`);
      const text = reading.slice(reading.findIndex((r) => r.heading === 1) + 1).map((r) => r.text).join('');
      assert.doesNotMatch(text, PICTURE, 'the tree holds no picture character');
      assert.doesNotMatch(text, /([^\s\p{L}\p{N}])\1\1/u, 'the tree holds no run of a sign');
      // The screen's words, every one and in order.
      const words = (t) => t.match(/[\p{L}\p{N}]+/gu) || [];
      assert.deepEqual(words(text), words(screen.join('\n')), 'the words in the order of the screen');
    });

    test('a search for a word of one article finds that article alone', async () => {
      const texts = Object.fromEntries(fs.readdirSync(txtDir).map((f) => [f, fs.readFileSync(path.join(txtDir, f), 'utf8').toLowerCase()]));
      const holders = new Map();
      for (const [file, text] of Object.entries(texts)) {
        for (const word of new Set(text.replace(PICTURE, ' ').split(/[^a-z0-9]+/u))) {
          if (word.length >= 5) holders.set(word, [...(holders.get(word) || []), file]);
        }
      }
      // A word no other word of the issue begins with, held by one file.
      const words = [...holders.keys()];
      const word = words.find((w) => holders.get(w).length === 1 && !words.some((o) => o !== w && o.startsWith(w)));
      assert.ok(word, 'the issue has a word of one file');
      const page = await open(`${server.url}index.html`);
      await page.type('#q', word);
      await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.keyboard.press('Enter')]);
      await web.waitInPage(page, 'the results', () => document.getElementById('search-status').textContent !== '');
      const found = await page.evaluate(() => [...document.querySelectorAll('#search-results a.title')].map((a) => a.getAttribute('href')));
      assert.deepEqual(found, [holders.get(word)[0].replace(/\.txt$/u, '.html')], `the search for "${word}"`);
      await page.close();
    });

    test('an article is used with the keyboard alone: Tab reaches every link, the search and the screen, each with a visible focus', async () => {
      const page = await open(`${server.url}${articleName}.html`);
      // A group of radio buttons is one stop of Tab (at its checked button).
      const focusable = await page.evaluate(() => document.querySelectorAll('a[href], input:not([type="radio"]), button, [tabindex="0"]').length +
        new Set([...document.querySelectorAll('input[type="radio"]')].map((r) => r.name)).size);
      const seen = [];
      for (let i = 0; i < focusable; ++i) {
        await page.keyboard.press('Tab');
        seen.push(await page.evaluate(() => {
          const e = document.activeElement;
          const style = getComputedStyle(e);
          return {
            what: `${e.tagName.toLowerCase()}${e.className ? `.${e.className.split(' ')[0]}` : ''}`,
            outline: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
          };
        }));
      }
      const what = seen.map((f) => f.what);
      assert.equal(what[0], 'a.skip', `the first Tab: ${what.join(', ')}`);
      for (const wanted of ['input', 'button', 'pre.screen']) assert.ok(what.includes(wanted), `Tab reaches ${wanted}: ${what.join(', ')}`);
      assert.equal(new Set(what.map((w, i) => `${w}${i}`)).size, focusable);
      assert.deepEqual(seen.filter((f) => !f.outline).map((f) => f.what), [], 'focus without a visible outline');
      // The skip link takes the focus to the text.
      await page.keyboard.down('Shift');
      for (let i = 0; i < focusable - 1; ++i) await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      assert.equal(await page.evaluate(() => document.activeElement.className), 'skip');
      await page.keyboard.press('Enter');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'main');
      await page.close();
    });

    // Neither issue has blinking cells: a cell of the site's stylesheet stands in.
    test('a blinking cell loses its foreground half the time, and holds still lit when less motion is asked for', async () => {
      const page = await web.openPage(browser, `${server.url}index.html`);
      const colours = () => page.evaluate(async () => {
        document.body.insertAdjacentHTML('beforeend', '<pre class="screen"><span id="blink" class="f14 b1 k">blink</span></pre>');
        const cell = document.getElementById('blink');
        const seen = new Set();
        const until = performance.now() + 600;
        while (performance.now() < until) {
          seen.add(getComputedStyle(cell).color);
          await new Promise((resolve) => setTimeout(resolve, 20));
        }
        cell.parentNode.remove();
        return [...seen].sort();
      });
      assert.deepEqual(await colours(), ['rgb(255, 255, 85)', 'rgba(0, 0, 0, 0)']);
      await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
      assert.deepEqual(await colours(), ['rgb(255, 255, 85)']);
      await page.close();
    });

    // The screens keep the adapter's colours, and some of its pairs fall short of WCAG's
    // contrast: those alone may be faulted, and not when the visitor asks for more contrast.
    test('axe-core finds no serious or critical fault on the index, a page and an article', async (t) => {
      for (const name of ['index', pageName, articleName, `${articleName}-ansi2`]) {
        const page = await open(`${server.url}${name}.html`);
        const found = await seriousViolations(page);
        const contrast = found.filter((f) => f.id === 'color-contrast' && f.inScreen).length;
        t.diagnostic(`${label} ${name}: ${found.length - contrast} serious or critical findings besides ${contrast} of the screen's colour contrast`);
        assert.deepEqual(found.filter((f) => !(f.id === 'color-contrast' && f.inScreen)), [], name);
        assert.deepEqual(await ariaReviews(page), [], `${name}: what axe-core leaves for review of its ARIA`);
        assert.ok(await askForMoreContrast(page), 'more contrast asked for');
        assert.deepEqual(await seriousViolations(page), [], `${name} with more contrast`);
        await page.close();
      }
    });

    test("Lighthouse scores the index's, a page's and an article's accessibility at 95 or more", async (t) => {
      for (const name of ['index', pageName, articleName]) {
        const { score, failed } = await lighthouseAccessibility(browser, `${server.url}${name}.html`);
        t.diagnostic(`${label} ${name}: accessibility ${Math.round(score * 100)}${failed.length ? ` (short: ${failed.join(', ')})` : ''}`);
        assert.ok(score >= 0.95, `${name}: ${score * 100} (failed: ${failed.join(', ')})`);
        // As with axe-core: the adapter's colours alone may fall short.
        assert.deepEqual(failed.filter((id) => id !== 'color-contrast'), [], name);
      }
    });
  });
}

describe('the text site', () => {
  sharedHooks();
  const LEAVE = 'key Esc\nwait 1\nkey Esc\nwait 2\n';
  checkSite('sample', web.places.issue, {
    page: 'p1-main',
    article: 'welcome',
    articleTitle: 'Welcome aboard',
    articleHeadings: ['What is in this issue', 'How to get around', 'A word from the editor'],
    nativeScript: `wait 3.4\nkey Enter*6\nwait 14\nkey Enter\nwait 2\nsnap article\n${LEAVE}`,
  });
  checkSite('independent', independentIssue, {
    page: 'page1',
    article: 'article00',
    articleTitle: 'Sunrise notes',
    articleHeadings: [],
    nativeScript: `wait 3.4\nkey Enter*6\nwait 14\nkey Enter\nwait 2\nsnap article\n${LEAVE}`,
  });
});
