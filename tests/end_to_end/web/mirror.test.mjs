// SPDX-License-Identifier: GPL-2.0-or-later
// The page's text version of the screen, as a screen reader meets it in Chromium's
// accessibility tree, on the sample issue as `klvpack export --format=web --text-site`
// writes it: the set-up's question and the card it moves to, the intro said once, the bar's
// entry with its info lines as it moves, an article's title and its visible lines as it
// opens and pages; the link to the text edition, there only when the export wrote one. Every
// step waits for what the tree is to hold. The canvas shows the native reader's frames
// meanwhile (the other browser tests compare every pixel of them).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import * as web from './harness.mjs';

web.prerequisites(['chromium', 'node_modules', 'site', 'issue', 'klvpack']);

let work;
let server;
let plainServer;
let browser;
let page;

function exportSite(name, ...options) {
  const dir = path.join(work, name);
  const r = spawnSync(web.places.klvpack, ['export', '--format=web', ...options, `--web-dir=${web.places.site}`, web.places.issue, dir], {
    encoding: 'utf8',
  });
  assert.equal(r.status, 0, r.stdout + r.stderr);
  return dir;
}

before(async () => {
  work = web.tempDir('mirror');
  server = await web.serve(exportSite('with-text', '--text-site'));
  plainServer = await web.serve(exportSite('plain'));
  browser = await web.launchBrowser();
  page = await web.openPage(browser, server.url, { width: 720, height: 600 });
});

after(async () => {
  await browser?.close();
  await server?.close();
  await plainServer?.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// The accessibility tree as Chromium gives it to screen readers: the text of the region that
// holds the screen's lines, the text of the polite live region, and what the canvas is called.
async function accessibleScreen(tab = page) {
  tab.klv5Ax ??= await tab.createCDPSession();
  const { nodes } = await tab.klv5Ax.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const textUnder = (node) => {
    const texts = [];
    const walk = (n) => {
      if (!n || n.ignored) return;
      if (n.role?.value === 'StaticText' && n.name?.value) texts.push(n.name.value);
      for (const id of n.childIds || []) walk(byId.get(id));
    };
    walk(node);
    return texts;
  };
  const property = (n, name) => n.properties?.find((p) => p.name === name)?.value?.value;
  const region = nodes.find((n) => !n.ignored && n.role?.value === 'region' && n.name?.value === "The PC's screen as text");
  const live = nodes.find((n) => !n.ignored && property(n, 'live') === 'polite' && property(n, 'atomic') === true);
  const canvas = nodes.find((n) => !n.ignored && n.role?.value === 'image');
  const links = nodes.filter((n) => !n.ignored && n.role?.value === 'link').map((n) => ({ name: n.name?.value, url: property(n, 'url') }));
  return { lines: textUnder(region), news: live ? textUnder(live).join('\n') : null, canvas: canvas?.name?.value, links };
}

// Waits until the tree satisfies `ok`; returns what it held.
async function waitForTree(what, ok, timeout = web.PATIENCE) {
  const until = Date.now() + timeout;
  let last;
  for (;;) {
    last = await accessibleScreen();
    if (ok(last)) return last;
    if (Date.now() > until) throw new Error(`${what}: not in the accessibility tree within ${timeout} ms; it held ${JSON.stringify(last)}${web.logOf(page)}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const said = () => web.inPage(page, () => window.klv5Page.mirror.said.slice());

// The steps below go on from one another in the one page.

test('the set-up: its question is in the tree, and the card the bar moves to is said', async () => {
  await page.click('#start');
  const setup = await waitForTree('the set-up', (t) => t.lines.some((l) => l.includes('Gravis UltraSound')));
  assert.ok(setup.lines.some((l) => l.includes('plays its music through the sound card you choose below')), setup.lines.join('\n'));
  assert.equal(setup.canvas, "The PC's screen");
  // Box drawing and blocks are left out: the logo and the rules are not read.
  assert.deepEqual(setup.lines.filter((l) => /[\u2500-\u259f]/u.test(l)), []);
  await page.keyboard.press('ArrowUp');
  await waitForTree('the card above', (t) => t.news === 'Sound Blaster Pro (DSP v3.xx)');
  await page.keyboard.press('ArrowDown');
  await waitForTree('the card below', (t) => t.news === 'Sound Blaster 16 (DSP v4.00+)');
});

test('the intro is said once, then the menu is read with the entry under its bar', async () => {
  for (let i = 0; i < 6; ++i) await page.keyboard.press('Enter');
  await waitForTree('the intro', (t) => /^The intro: /.test(t.news || ''));
  const menu = await waitForTree('the main menu', (t) => t.lines.includes('MAIN MENU'));
  // The whole page is in the screen's lines; the word is of the menu.
  assert.ok(menu.lines.includes('issue 5 · winter 1995'), menu.lines.join('\n'));
  assert.match(menu.news, /MAIN MENU/);
  assert.match(menu.news, /\nSelected: Welcome aboard\nWelcome to issue 5\nthe editor says hello$/);
  assert.equal((await said()).filter((s) => s.startsWith('The intro: ')).length, 1);
});

test('moving the bar says the new entry with its info lines, and only that', async () => {
  await page.keyboard.press('ArrowDown');
  // The guide has no info lines.
  await waitForTree('the guide under the bar', (t) => t.news === "The reader's guide");
  await page.keyboard.press('ArrowUp');
  await waitForTree('the first entry again', (t) => t.news === 'Welcome aboard\nWelcome to issue 5\nthe editor says hello');
  await page.keyboard.press('ArrowDown');
  await waitForTree('the guide again', (t) => t.news === "The reader's guide");
});

test("an article opens with its title and its visible lines; a page on, the next ones", async () => {
  await page.keyboard.press('Enter');
  await waitForTree('the guide menu', (t) => t.lines.includes("THE READER'S GUIDE") && /Selected: Keys and the pager\nEvery key, explained\n/.test(t.news || ''));
  await page.keyboard.press('Enter');
  const article = await waitForTree('the article', (t) => t.lines.includes('In a menu'));
  const first = 'The magazine needs only a handful of keys. They are the same wherever you are,';
  assert.ok(article.lines.includes(first), article.lines.join('\n'));
  assert.ok(article.news.startsWith('Keys and the pager\n'), article.news);
  assert.ok(article.news.includes(first), article.news);
  await page.keyboard.press('PageDown');
  const paged = await waitForTree('the next page', (t) => t.lines.includes('In a framed article'));
  assert.ok(paged.news.startsWith('Keys and the pager\n'), paged.news);
  assert.ok(paged.news.includes('In a framed article'), paged.news);
  assert.ok(!paged.news.includes(first), paged.news);
  assert.ok(!paged.lines.includes(first), paged.lines.join('\n'));
});

test('the mirror is out of sight and out of the focus order', async () => {
  const shown = await web.inPage(page, () => ['screen-text', 'screen-news'].map((id) => {
    const e = document.getElementById(id);
    const box = e.getBoundingClientRect();
    return { id, area: box.width * box.height, focusable: e.tabIndex >= 0 || Boolean(e.querySelector('[tabindex], a, button, input')) };
  }));
  for (const s of shown) {
    assert.ok(s.area <= 1, `${s.id} takes ${s.area} px²`);
    assert.equal(s.focusable, false, `${s.id} takes the focus`);
  }
  assert.deepEqual(page.log.filter((line) => line.startsWith('pageerror')), [], 'the page threw');
});

test('the page links to the text edition the export wrote beside it, and to none without one', async () => {
  const link = (await accessibleScreen()).links.find((l) => l.name === 'The text edition of this issue');
  assert.ok(link, 'no link to the text edition');
  assert.equal(link.url, `${server.url}text/index.html`);
  const response = await fetch(link.url);
  assert.equal(response.status, 200);
  assert.match(await response.text(), /Contents of the issue/);

  for (const url of [plainServer.url, `${server.url}index.html?issue=./`]) {
    const other = await web.openPage(browser, url);
    try {
      await web.waitForState(other, 'overlay');
      const tree = await accessibleScreen(other);
      assert.ok(tree.links.every((l) => !/text edition/.test(l.name || '')), `${url}: ${JSON.stringify(tree.links)}`);
    } finally {
      await other.close();
    }
  }
});

// The screens a native run shows, each handed to a mirror of its own in the order they came,
// with the key the visitor pressed before it: what the mirror says of each.
const CASES_SCRIPT = `wait 3.4
snap setup
key Left
wait 0.1
snap setup-left
key Enter
wait 0.1
snap setup-port
key Enter*5
wait 2
snap intro
wait 12
snap menu
key Down
wait 0.1
snap menu-guide
key Enter
wait 0.7
snap guide
key Enter
wait 0.7
snap article
key Down
wait 0.2
snap article-down
key Esc
wait 0.7
snap guide-back
key Down*4
wait 0.1
snap guide-cmdline
key Enter
wait 0.7
snap full
key PgDn
wait 0.3
snap full-2
key Esc
wait 0.7
snap guide-again
key F1
wait 0.7
snap status
key Esc
wait 0.7
key Esc
wait 0.7
key Esc
wait 2
`;

const CASES = [
  // [key sent before the screen, snapshot, what is said: lines it starts with, lines it holds, lines it lacks]
  [null, 'setup', { holds: ['Gravis UltraSound (GF1 hardware mixing) Sound Blaster 1.0 (DSP v1.xx)', 'No Sound', 'Selected: Sound Blaster 16 (DSP v4.00+)'] }],
  ['Left', 'setup-left', { is: ['Windows Sound System (Crystal/Analog CODEC)'] }],
  ['Enter', 'setup-port', { starts: ['Windows Sound System (Crystal/Analog CODEC)'], holds: ['Base I/O Address = 530h', 'Other', 'Selected: Base I/O Address = 530h'] }],
  ['Enter', 'intro', { starts: ['The intro: '] }],
  [null, 'intro', { nothing: true }],
  // Of a menu's page, the menu alone.
  [null, 'menu', { holds: ['MAIN MENU', '· The archive', 'Esc leaves the magazine'], lacks: ['issue 5 · winter 1995'], ends: ['Selected: Welcome aboard'] }],
  ['Down', 'menu-guide', { is: ["The reader's guide"] }],
  ['Enter', 'guide', { starts: ["The reader's guide"], holds: ["THE READER'S GUIDE", 'Selected: Keys and the pager'] }],
  ['Enter', 'article', { starts: ['Keys and the pager'], holds: ['In a menu'], lacks: [/^Selected: /] }],
  // A line down: the line that came, the line number, the frame's row the article shares.
  ['Down', 'article-down', { holds: ['a switch between the Ansi and the Ansi/2 style of the pager.'], lacks: ['In a menu'], most: 3 }],
  ['Esc', 'guide-back', { holds: ['Selected: Keys and the pager'], lacks: ['Keys and the pager'] }],
  ['Down', 'guide-cmdline', { is: ['Command-line options'] }],
  ['Enter', 'full', { starts: ['Command-line options'], holds: ['COMMAND-LINE OPTIONS screen 1 of 2: DOS'], lacks: [/^Selected: /] }],
  ['PgDn', 'full-2', { starts: ['Command-line options'], holds: ['COMMAND-LINE OPTIONS screen 2 of 2: this system'], lacks: [/^Selected: /] }],
  ['Esc', 'guide-again', { holds: ['Selected: Command-line options'], lacks: ['Command-line options'] }],
  ['F1', 'status', { holds: ['Pager style ...... [Ansi ] any key takes you'], lacks: ['Command-line options', 'Selected: Command-line options'] }],
];

test('what the mirror says of each screen of a native run, after the key that brought it', async () => {
  const dumpDir = path.join(work, 'cases');
  const issueDir = web.sampleIssueFolder('mirror-cases');
  try {
    const run = web.runNative({ issueDir, script: CASES_SCRIPT, dumpDir });
    assert.equal(run.code, 0, run.out + run.err);
  } finally {
    fs.rmSync(issueDir, { recursive: true, force: true });
  }
  const dump = web.nativeDump(dumpDir);
  const steps = CASES.map(([key, name]) => [key, dump.text(name)]);
  const said = await web.inPage(page, async (all) => {
    const { TextMirror } = await import('./klv5-mirror.js');
    const mirror = new TextMirror({ region: document.createElement('div'), news: document.createElement('div'), introText: () => 'The intro: shown' });
    // Notes of any shape are taken without a fault; none of these give an entry info lines.
    for (const notes of [{}, 'x', [null, 5, { label: 3 }, { label: 'Welcome aboard', info: 'not a list' }]]) mirror.setEntries(notes);
    return all.map(([key, text]) => {
      if (key) mirror.keySent(key);
      const before = mirror.said.length;
      mirror.screenText(text);
      mirror.settle();
      return mirror.said.length > before ? mirror.said[mirror.said.length - 1] : null;
    });
  }, steps);
  CASES.forEach(([key, name, expected], i) => {
    const what = `${key ?? 'no key'}, then ${name}: said ${JSON.stringify(said[i])}`;
    if (expected.nothing) {
      assert.equal(said[i], null, what);
      return;
    }
    assert.ok(said[i], what);
    const lines = said[i].split('\n');
    if (expected.is) assert.deepEqual(lines, expected.is, what);
    (expected.starts || []).forEach((line, n) => assert.ok(lines[n].startsWith(line), what));
    for (const line of expected.holds || []) assert.ok(lines.includes(line), `${what} lacks ${line}`);
    for (const line of expected.lacks || []) {
      assert.ok(!lines.some((l) => (line instanceof RegExp ? line.test(l) : l === line)), `${what} holds ${line}`);
    }
    if (expected.most) assert.ok(lines.length <= expected.most, what);
    if (expected.ends) assert.deepEqual(lines.slice(-expected.ends.length), expected.ends, what);
  });
});
