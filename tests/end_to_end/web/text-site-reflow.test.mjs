// SPDX-License-Identifier: GPL-2.0-or-later
// The text site on a phone and at high zoom: an article reads as reflowed prose without
// sideways scrolling, in text of 16 CSS px or more, its sub-headings headings and its chart a
// table; pages of art scale to the width; a switch goes to the exact screen and back and is
// remembered; axe-core and Lighthouse find nothing in the reflowed view. For the sample issue
// and for the issue that fixtures/independent-issue.mjs writes on its own.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { writeIndependentIssue } from './fixtures/independent-issue.mjs';
import * as web from './harness.mjs';
import { PHONE, askForMoreContrast, axeAudit, lighthouseAccessibility } from './text-site-audits.mjs';

web.prerequisites(['chromium', 'node_modules', 'issue', 'klvpack']);

// Where an article must reflow: a phone, a window of 1280 px at 200 % zoom (640 CSS px at two
// device pixels each), and WCAG's 320 CSS px.
const NARROW = [
  { name: 'a phone', viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
  { name: '200 % zoom', viewport: { width: 640, height: 400, deviceScaleFactor: 2 } },
  { name: '320 CSS px', viewport: { width: 320, height: 256 } },
];
const WIDE = { width: 1280, height: 800 };

// Box drawing, blocks and shades (B0h-DFh) and the square FEh.
const PICTURE = /[\u2500-\u259f\u25a0]/gu;
const words = (text) => text.match(/[\p{L}\p{N}]+/gu) || [];

let work;
let browser;
const independentIssue = writeIndependentIssue(web.tempDir('independent-issue'), path.join(web.places.issue, 'klv5.s3m'));

function klvpack(...args) {
  const r = spawnSync(web.places.klvpack, args, { encoding: 'utf8' });
  assert.equal(r.status, 0, `klvpack ${args.join(' ')}: ${r.stdout}${r.stderr}`);
  return r.stdout.split('\n').filter(Boolean);
}

async function open(url, viewport, { script = true } = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await page.setJavaScriptEnabled(script);
  await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
  await page.goto(url, { waitUntil: 'load' });
  await page.evaluate(() => document.fonts.ready);
  return page;
}

// How the page lays out: which view shows, whether anything scrolls sideways, the smallest
// text of the prose, and the words the prose gives assistive technology.
function layout(page) {
  return page.evaluate(() => {
    const shown = (e) => Boolean(e) && getComputedStyle(e).display !== 'none';
    const prose = document.querySelector('.prose');
    let smallest = Infinity;
    if (shown(prose)) {
      const walker = document.createTreeWalker(prose, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        if (n.textContent.trim() !== '') smallest = Math.min(smallest, parseFloat(getComputedStyle(n.parentElement).fontSize));
      }
    }
    let read = '';
    if (prose) {
      const copy = prose.cloneNode(true);
      for (const h of copy.querySelectorAll('[aria-hidden="true"]')) h.remove();
      read = copy.textContent;
    }
    const checked = document.querySelector('input[name="view"]:checked');
    return {
      documentWidth: document.documentElement.scrollWidth,
      viewportWidth: window.innerWidth,
      prose: shown(prose),
      screen: shown(document.querySelector('pre.screen')),
      screenBox: document.querySelector('pre.screen').getBoundingClientRect().toJSON(),
      dots: document.querySelector('pre.screen').classList.contains('ansi2') ? 8 : 9,
      smallest,
      read,
      checked: checked ? checked.value : null,
      charts: document.querySelectorAll('.prose table').length,
    };
  });
}

// The accessibility tree as a screen reader walks it: headings with their levels, text, and
// tables with their rows of cells.
async function reading(page) {
  const tree = await page.accessibility.snapshot({ interestingOnly: false });
  const out = { headings: [], text: [], tables: [] };
  const cellText = (node) => node.name || (node.children || []).map(cellText).join('');
  const walk = (node) => {
    if (node.role === 'heading') {
      out.headings.push(`${node.level} ${node.name.trim()}`);
      out.text.push(node.name);
      return;
    }
    if (node.role === 'table') {
      const rows = [];
      const rowsOf = (n) => {
        if (n.role === 'row') rows.push((n.children || []).map((c) => ({ role: c.role, text: cellText(c).replace(/\s+/gu, ' ').trim() })));
        else for (const c of n.children || []) rowsOf(c);
      };
      rowsOf(node);
      out.tables.push(rows);
      for (const row of rows) out.text.push(row.map((c) => c.text).join(' '));
      return;
    }
    if (node.role === 'StaticText' || node.role === 'text') out.text.push(node.name);
    for (const child of node.children || []) walk(child);
  };
  walk(tree);
  return out;
}

// chart: what the issue's chart article holds, or null for none.
function checkReflow(label, issueDir, { page: pageName, article: articleName, articleTitle, articleHeadings, chart }) {
  describe(label, () => {
    let site;
    let txtDir;
    let server;
    let articles;
    let pages;

    before(async () => {
      site = path.join(work, `${label}-site`);
      txtDir = path.join(work, `${label}-txt`);
      const files = klvpack('export', '--format=html', issueDir, site).map((f) => path.basename(f)).filter((f) => f.endsWith('.html'));
      klvpack('export', '--format=txt', issueDir, txtDir);
      // The files with a view switch are the articles, the rest of the screens pages.
      const screens = files.filter((f) => f !== 'index.html' && f !== 'search.html');
      articles = screens.filter((f) => fs.readFileSync(path.join(site, f), 'utf8').includes('class="prose'));
      pages = screens.filter((f) => !articles.includes(f));
      server = await web.serve(site);
    });
    after(async () => server?.close());

    test('on a phone, at 200 % zoom and at 320 CSS px every article reads as prose with every word of its screen, in order, no sideways scrolling, its text 16 CSS px or more', async (t) => {
      assert.ok(articles.includes(`${articleName}.html`) && articles.includes(`${articleName}-ansi2.html`), articles.join(' '));
      assert.equal(pages.length, 9, pages.join(' '));
      for (const { name, viewport } of NARROW) {
        let widest = 0;
        for (const file of articles) {
          const page = await open(`${server.url}${file}`, viewport);
          const seen = await layout(page);
          await page.close();
          widest = Math.max(widest, seen.documentWidth);
          assert.ok(seen.prose && !seen.screen, `${name}, ${file}: the prose alone shows`);
          assert.ok(seen.documentWidth <= seen.viewportWidth, `${name}, ${file}: ${seen.documentWidth} CSS px wide in ${seen.viewportWidth}`);
          assert.ok(seen.smallest >= 16, `${name}, ${file}: text of ${seen.smallest} CSS px`);
          assert.equal(seen.checked, 'text', `${name}, ${file}: the switch says what shows`);
          // A chart's labels stand once in its header row: the words of its records.
          if (seen.charts > 0) continue;
          const screen = fs.readFileSync(path.join(txtDir, file.replace(/(-ansi2)?\.html$/u, '.txt')), 'utf8');
          assert.deepEqual(words(seen.read), words(screen), `${name}, ${file}: the words of the screen`);
        }
        t.diagnostic(`${label}, ${name}: ${articles.length} articles, the widest document ${widest} CSS px`);
      }
    });

    test('pages of art scale to the width and keep the shape of their cells', async () => {
      for (const { name, viewport } of [...NARROW, { name: 'a wide window', viewport: WIDE }]) {
        for (const file of pages) {
          const page = await open(`${server.url}${file}`, viewport);
          const seen = await layout(page);
          await page.close();
          assert.ok(seen.screen, `${name}, ${file}: the screen shows`);
          assert.ok(seen.documentWidth <= seen.viewportWidth, `${name}, ${file}: ${seen.documentWidth} CSS px wide in ${seen.viewportWidth}`);
          // 80 cells of 9 dots (8 in the Ansi/2 style's frame) by 25 rows of 16.
          const { dots } = seen;
          assert.equal(dots, file === 'p9-frame2.html' || file === 'page9.html' ? 8 : 9, file);
          const ratio = seen.screenBox.height / seen.screenBox.width;
          assert.ok(Math.abs(ratio / ((25 * 16) / (80 * dots)) - 1) < 0.02, `${name}, ${file}: ${seen.screenBox.width} x ${seen.screenBox.height}`);
          if (viewport === WIDE) assert.equal(seen.screenBox.width, 80 * dots, `${file}: the cells at their own size`);
        }
      }
    });

    test('a wide window keeps the exact screen, and the switch goes to the prose and back, remembered from one article to the next', async () => {
      const url = (file) => `${server.url}${file}`;
      const next = articles.find((f) => f !== `${articleName}.html`);
      let page = await open(url(`${articleName}.html`), WIDE);
      let seen = await layout(page);
      assert.deepEqual([seen.screen, seen.prose, seen.checked], [true, false, 'screen'], 'a wide window');
      await page.click('#view-text');
      seen = await layout(page);
      assert.deepEqual([seen.screen, seen.prose], [false, true], 'the prose, chosen');
      await page.goto(url(next), { waitUntil: 'load' });
      seen = await layout(page);
      assert.deepEqual([seen.screen, seen.prose, seen.checked], [false, true, 'text'], `${next} after the choice`);
      await page.close();

      // The same browser's storage, on a phone: the choice made there is kept.
      page = await open(url(`${articleName}.html`), NARROW[0].viewport);
      await page.click('#view-screen');
      seen = await layout(page);
      assert.deepEqual([seen.screen, seen.prose], [true, false], 'the exact screen on a phone');
      assert.ok(seen.documentWidth <= seen.viewportWidth, `the exact screen scrolls in its own box: ${seen.documentWidth} CSS px`);
      await page.goto(url(next), { waitUntil: 'load' });
      seen = await layout(page);
      assert.deepEqual([seen.screen, seen.prose, seen.checked], [true, false, 'screen'], `${next} on a phone after the choice`);
      await page.evaluate(() => localStorage.clear());
      await page.reload({ waitUntil: 'load' });
      seen = await layout(page);
      assert.deepEqual([seen.screen, seen.prose, seen.checked], [false, true, 'text'], 'no choice: the prose on a phone');
      await page.close();
    });

    test("a link to a screen's line (as the search gives) leads to the prose's block of that line on a phone", async () => {
      const page = await open(`${server.url}${articleName}.html`, NARROW[0].viewport);
      const starts = await page.evaluate(() => [...document.querySelectorAll('.prose [data-line]')].map((b) => Number(b.dataset.line)));
      // A line inside a block two thirds down, past the first screenful.
      const k = Math.floor((starts.length * 2) / 3);
      const line = starts[k + 1] > starts[k] + 1 ? starts[k] + 1 : starts[k];
      await page.goto(`${server.url}${articleName}.html#l${line}`, { waitUntil: 'load' });
      const seen = await page.evaluate(() => {
        const here = [...document.querySelectorAll('.prose .here')];
        const box = here[0]?.getBoundingClientRect();
        return { here: here.map((b) => Number(b.dataset.line)), top: box?.top, height: innerHeight, scrolled: scrollY };
      });
      await page.close();
      assert.deepEqual(seen.here, [starts[k]], `line ${line} of ${starts.join(' ')}`);
      assert.ok(seen.top >= 0 && seen.top < seen.height, `the block in view: ${JSON.stringify(seen)}`);
    });

    test('without JavaScript the stylesheet chooses the view and the switch still works', async () => {
      for (const [viewport, start] of [[NARROW[0].viewport, 'prose'], [WIDE, 'screen']]) {
        const page = await open(`${server.url}${articleName}.html`, viewport, { script: false });
        let seen = await layout(page);
        assert.deepEqual([seen.prose, seen.screen, seen.checked], [start === 'prose', start === 'screen', null], `${viewport.width} px`);
        await page.click(start === 'prose' ? '#view-screen' : '#view-text');
        seen = await layout(page);
        assert.deepEqual([seen.prose, seen.screen], [start !== 'prose', start !== 'screen'], `${viewport.width} px, switched`);
        await page.close();
      }
    });

    test("in the reflowed view an article's accessibility tree reads its prose in order, its sub-headings as headings, and no decoration", async () => {
      const page = await open(`${server.url}${articleName}.html`, NARROW[0].viewport);
      const read = await reading(page);
      await page.close();
      assert.deepEqual(read.headings, [`1 ${articleTitle}`, ...articleHeadings.map((h) => `2 ${h}`)]);
      const text = read.text.slice(read.text.indexOf(articleTitle) + 1).join(' ');
      assert.doesNotMatch(text, PICTURE, 'no picture character');
      assert.doesNotMatch(text, /([^\s\p{L}\p{N}])\1\1/u, 'no run of a sign');
      const screen = fs.readFileSync(path.join(txtDir, `${articleName}.txt`), 'utf8');
      assert.deepEqual(words(text), words(screen), 'the words in the order of the screen');
      // Each sub-heading stands where its line does: after the words of the lines above it.
      const lines = screen.split('\n');
      for (const h of articleHeadings) {
        const before = words(lines.slice(0, lines.findIndex((line) => line.trim() === h)).join('\n')).length;
        assert.deepEqual(words(text).slice(before, before + words(h).length), words(h), h);
      }
    });

    if (chart) {
      test('the chart is a table a screen reader walks: a row a record, a column a label, its drawings hidden', async (t) => {
        const page = await open(`${server.url}${chart.article}.html`, NARROW[0].viewport);
        const read = await reading(page);
        const boxed = await page.evaluate(() => {
          const box = document.querySelector('.chart');
          return { scrolls: box.scrollWidth > box.clientWidth, focusable: box.tabIndex === 0, name: box.getAttribute('aria-label') };
        });
        await page.close();
        assert.equal(read.tables.length, 1);
        const [header, ...rows] = read.tables[0];
        assert.deepEqual(header.map((c) => `${c.role} ${c.text}`), chart.columns.map((c) => `columnheader ${c}`));
        assert.equal(rows.length, chart.records);
        for (const [n, expected] of chart.rows) {
          assert.deepEqual(rows[n].map((c) => c.role), ['rowheader', ...chart.columns.slice(1).map(() => 'cell')], `row ${n}`);
          assert.deepEqual(rows[n].map((c) => c.text), expected, `row ${n}`);
        }
        const text = read.tables[0].flat().map((c) => c.text).join(' ');
        assert.doesNotMatch(text, PICTURE, 'no picture character: the drawings are hidden');
        assert.doesNotMatch(text, /([^\s\p{L}\p{N}])\1\1/u, 'no run of a sign');
        // Where the table is wider than the screen it scrolls in a box of its own, which the
        // keyboard reaches and which has a name.
        assert.ok(boxed.focusable && boxed.name === `${chart.title}: the chart`, JSON.stringify(boxed));
        t.diagnostic(`the chart on a phone ${boxed.scrolls ? 'scrolls in its box' : 'fits the width'}`);
      });
    }

    test('axe-core finds no serious or critical fault in the reflowed view, also with more contrast, and leaves no ARIA for review', async (t) => {
      const names = [articleName, `${articleName}-ansi2`, pageName, ...(chart ? [chart.article] : [])];
      for (const name of names) {
        const page = await open(`${server.url}${name}.html`, NARROW[0].viewport);
        const { serious: found, ariaReviews } = await axeAudit(page);
        // A page of art keeps the adapter's colours, as in the exact view.
        const art = name === pageName;
        const allowed = found.filter((f) => art && f.id === 'color-contrast' && f.inScreen);
        t.diagnostic(`${label} ${name}: ${found.length - allowed.length} serious or critical findings${art ? ` besides ${allowed.length} of the art's colour contrast` : ''}`);
        assert.deepEqual(found.filter((f) => !allowed.includes(f)), [], name);
        assert.deepEqual(ariaReviews, [], `${name}: what axe-core leaves for review of its ARIA`);
        assert.ok(await askForMoreContrast(page), 'more contrast asked for');
        assert.deepEqual((await axeAudit(page)).serious, [], `${name} with more contrast`);
        await page.close();
      }
    });
  });
}

describe('the text site, reflowed', () => {
  before(async () => {
    work = web.tempDir('text-site-reflow');
    browser = await web.launchBrowser();
  });
  after(async () => {
    await browser?.close();
    if (work) fs.rmSync(work, { recursive: true, force: true });
    fs.rmSync(independentIssue, { recursive: true, force: true });
  });

  checkReflow('sample', web.places.issue, {
    page: 'p1-main',
    article: 'welcome',
    articleTitle: 'Welcome aboard',
    articleHeadings: ['What is in this issue', 'How to get around', 'A word from the editor'],
    chart: {
      article: 'charset',
      title: 'All 256 characters, large',
      columns: ['Code', 'Decimal', 'Hexadecimal', 'Unicode', 'What it is', 'Typing it', 'In colour'],
      records: 256,
      rows: [
        [0, ['Code 0 · 00h · 000o', '0', '00', 'U+0020', 'the null code: an empty cell', 'Ctrl + @ gives the control code', '|']],
        [65, ['Code 65 · 41h · 101o', '65', '41', 'U+0041', 'a capital letter', 'Alt + 65 on the keypad', 'AAAAAAAAAAAAAAA']],
        [255, ['Code 255 · FFh · 377o', '255', 'FF', 'U+00A0', 'the non-breaking space', 'Alt + 255 on the keypad', '|']],
      ],
    },
  });
  checkReflow('independent', independentIssue, {
    page: 'page1',
    article: 'article00',
    articleTitle: 'Sunrise notes',
    articleHeadings: [],
    chart: null,
  });

  // Lighthouse takes some seconds a page: an article and a page of art of the sample issue.
  test("Lighthouse scores the reflowed article's accessibility at 100 and finds nothing but the art's own colours on a page", async (t) => {
    const site = path.join(work, 'lighthouse-site');
    klvpack('export', '--format=html', web.places.issue, site);
    const server = await web.serve(site);
    try {
      for (const [name, art] of [['welcome', false], ['charset', false], ['p1-main', true]]) {
        const { score, failed } = await lighthouseAccessibility(browser, `${server.url}${name}.html`, PHONE);
        t.diagnostic(`sample ${name} on a phone: accessibility ${Math.round(score * 100)}${failed.length ? ` (short: ${failed.join(', ')})` : ''}`);
        if (art) assert.deepEqual(failed.filter((id) => id !== 'color-contrast'), [], name);
        else assert.equal(score, 1, `${name}: ${score * 100} (failed: ${failed.join(', ')})`);
      }
    } finally {
      await server.close();
    }
  });
});
