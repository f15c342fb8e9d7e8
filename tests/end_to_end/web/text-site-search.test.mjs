// SPDX-License-Identifier: GPL-2.0-or-later
// The text site's search, in Chromium, against a plain scan of the text export of the same
// issue: for every query of a table (one-letter and one-digit words, phrases in quotes and
// words joined by punctuation, phrases across a line's end, letters beyond ASCII in either
// case) the site finds the files that the scan finds, with the same lines for its snippets and
// the same words marked. Then the search page as a visitor uses it: the snippets link to
// their lines, and a search loads only the parts of the index it needs.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { writeIndependentIssue } from './fixtures/independent-issue.mjs';
import * as web from './harness.mjs';

web.prerequisites(['chromium', 'node_modules', 'issue', 'klvpack']);

let work;
let browser;
const independentIssue = writeIndependentIssue(web.tempDir('search-issue'), path.join(web.places.issue, 'klv5.s3m'));

// The browser and the work folder are a suite's hooks, not the file's: node's test runner may
// run a file's own after hooks once its event loop runs dry, under a test still running.
function sharedHooks() {
  before(async () => {
    work = web.tempDir('text-site-search');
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

// --- The plain scan ---------------------------------------------------------------------
// Words are runs of Unicode letters and digits, compared in lower case. A bare word of the
// query matches the words that begin with it; a quoted text, or a run of the query without
// spaces that holds more than one word, matches its words whole and one after the other. A
// file holds the query when it holds every term; its snippets are the first three lines where
// a term starts, with the words of every term's places marked.
const WORD = /[\p{L}\p{N}]+/gu;

function scanFile(text) {
  const words = [];
  text.split('\n').forEach((line, i) => {
    for (const m of line.matchAll(WORD)) words.push({ word: m[0].toLowerCase(), line: i + 1 });
  });
  return words;
}

function queryTerms(query) {
  const terms = [];
  for (const m of query.matchAll(/"([^"]*)"?|[^\s"]+/gu)) {
    const words = (m[1] ?? m[0]).toLowerCase().match(WORD) || [];
    if (words.length) terms.push({ words, whole: m[1] !== undefined || words.length > 1 });
  }
  return terms;
}

function plainSearch(files, query) {
  const terms = queryTerms(query);
  const results = [];
  for (const [file, words] of files) {
    const starts = terms.map((t) => words.flatMap((_, at) => (t.whole
      ? t.words.every((w, k) => words[at + k]?.word === w)
      : words[at].word.startsWith(t.words[0])) ? [at] : []));
    if (!terms.length || starts.some((s) => s.length === 0)) continue;
    const marked = new Set(starts.flatMap((s, i) => s.flatMap((at) => terms[i].words.map((_, k) => at + k))));
    const lines = [...new Set([...new Set(starts.flat())].sort((a, b) => a - b).map((at) => words[at].line))].slice(0, 3);
    results.push({
      file,
      hits: lines.map((line) => [line, words.flatMap((w, at) => (w.line === line && marked.has(at) ? [w.word] : [])).join(' ')]),
    });
  }
  return results.sort((a, b) => a.file.localeCompare(b.file));
}

// Queries made from an issue's own text: each one-character word it has, and in each file two
// words in a row, quoted, every 37 words and where a line ends.
function queriesFrom(files) {
  const queries = new Set();
  for (const [, words] of files) {
    for (const { word } of words) if ([...word].length === 1) queries.add(word);
    for (let at = 1; at < words.length; at += 37) queries.add(`"${words[at - 1].word} ${words[at].word}"`);
    const cross = words.findIndex((w, at) => at > 0 && w.line === words[at - 1].line + 1);
    if (cross > 0) queries.add(`"${words[cross - 1].word} ${words[cross].word}"`);
  }
  return [...queries];
}

// visitorQuery: a query the search page shows as a visitor sees it.
function checkSearch(label, issueDir, visitorQuery, fixedQueries) {
  describe(label, () => {
    let site;
    let server;
    let files;

    before(async () => {
      site = path.join(work, `${label}-site`);
      const txtDir = path.join(work, `${label}-txt`);
      klvpack('export', '--format=html', issueDir, site);
      klvpack('export', '--format=txt', issueDir, txtDir);
      files = fs.readdirSync(txtDir).sort()
        .map((f) => [f.replace(/\.txt$/u, '.html'), scanFile(fs.readFileSync(path.join(txtDir, f), 'utf8'))]);
      server = await web.serve(site);
    });
    after(async () => server?.close());

    test('every query of the table finds what a plain scan of the text export finds', async (t) => {
      const page = await web.openPage(browser, `${server.url}search.html`);
      const queries = [...fixedQueries, ...queriesFrom(files)];
      let found = 0;
      for (const query of queries) {
        const expected = plainSearch(files, query);
        const results = await page.evaluate(async (q) => (await window.klv5Search(q)).map((r) => ({
          file: r.file,
          hits: r.hits.map((h) => [h.line, h.marks.map(([s, e]) => h.text.slice(s, e).toLowerCase()).join(' ')]),
        })), query);
        assert.deepEqual(results.sort((a, b) => a.file.localeCompare(b.file)), expected, `the search for ${query}${web.logOf(page)}`);
        found += expected.length;
      }
      t.diagnostic(`${label}: ${queries.length} queries, ${found} files found in all`);
      await page.close();
    });

    test('the search page shows each hit with its line, the words marked, linked to that line', async () => {
      const query = visitorQuery;
      const page = await web.openPage(browser, `${server.url}search.html?q=${encodeURIComponent(query)}`);
      await web.waitInPage(page, 'the results', () => document.getElementById('search-status').textContent !== '');
      const shown = await page.evaluate(() => ({
        status: document.getElementById('search-status').textContent,
        results: [...document.querySelectorAll('#search-results > li')].map((li) => ({
          file: li.querySelector('a.title').getAttribute('href'),
          snippets: [...li.querySelectorAll('.snippets a')].map((a) => ({
            href: a.getAttribute('href'),
            text: a.textContent,
            marks: [...a.querySelectorAll('mark')].map((m) => m.textContent.toLowerCase()),
          })),
        })),
      }));
      const expected = plainSearch(files, query);
      assert.ok(expected.length > 0, `${query} is in the issue`);
      assert.equal(shown.status, `${expected.length} ${expected.length === 1 ? 'page holds' : 'pages hold'} \u201c${query}\u201d.`);
      assert.deepEqual(shown.results.map((r) => r.file).sort(), expected.map((r) => r.file));
      for (const r of shown.results) {
        const hits = expected.find((e) => e.file === r.file).hits;
        assert.deepEqual(r.snippets.map((s) => [s.href, s.marks.join(' ')]), hits.map(([line, marks]) => [`${r.file}#l${line}`, marks]));
      }
      // The first snippet's link opens its line, which holds the snippet's text.
      const first = shown.results[0].snippets[0];
      await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#search-results .snippets a')]);
      const target = await page.evaluate(() => {
        const row = document.querySelector(':target');
        if (!row) return null;
        const copy = row.cloneNode(true);
        for (const hidden of copy.querySelectorAll('[aria-hidden="true"]')) hidden.remove();
        return { id: row.id, url: location.pathname.split('/').pop() + location.hash, text: copy.textContent.replace(/\s+/gu, ' ').trim() };
      });
      assert.ok(target, `the line ${first.href} is the page's target`);
      assert.equal(target.url, first.href);
      assert.equal(`line ${target.id.slice(1)}: ${target.text}`, first.text.replace(/\s+/gu, ' ').trim());
      await page.close();
    });

    test('a search loads the parts of the index that can hold its words and the blocks of lines its snippets stand in', async () => {
      const page = await web.openPage(browser, `${server.url}search.html`);
      const manifest = await page.evaluate(() => window.klv5SearchIndex);
      for (const query of [visitorQuery, ...fixedQueries.slice(0, 4)]) {
        server.requests.length = 0;
        await page.reload({ waitUntil: 'load' });
        const results = await page.evaluate((q) => window.klv5Search(q), query);
        const loaded = new Set(server.requests.filter((r) => r.startsWith('/search/')).map((r) => r.slice('/search/'.length, -3)));
        const wanted = new Set();
        for (const term of queryTerms(query)) {
          for (const word of term.words) {
            const start = Math.max(0, manifest.parts.findLastIndex((first) => first <= word));
            wanted.add(`w${start}`);
            if (!term.whole) for (let k = start + 1; k < manifest.parts.length && manifest.parts[k].startsWith(word); ++k) wanted.add(`w${k}`);
          }
        }
        for (const r of results) {
          const d = manifest.docs.findIndex((doc) => doc[0] === r.file);
          for (const hit of r.hits) wanted.add(`l${d}-${Math.floor((hit.line - 1) / manifest.linesPerBlock)}`);
        }
        assert.deepEqual([...loaded].sort(), [...wanted].sort(), `the parts loaded for ${query}`);
      }
      await page.close();
    });
  });
}

describe('the text site\'s search', () => {
  sharedHooks();
  checkSearch('sample', web.places.issue, '"framed pager"', [
    'Ansi/2', 'ansi/2 style', 'issue 5', '"issue 5"', '5', 'a', 'x', '"framed pager"', 'framed pager', '"pager framed"',
    'klv5.dat', 'PgUp PgDn', 'Kelvarro', 'chara', '"the bar"', 'É', 'é', 'Ç', 'ü', '½', 'no-such-words', '"unclosed quote',
    '""', '   ', 'a-b-c-d', 'F1',
  ]);
  checkSearch('independent', independentIssue, 'line 1', [
    'café', 'CAFÉ', 'é', '"line 1"', 'line 1', '1', 'hand-made', '"plain words"', 'xylophonist', 'page 3', 'the', '"the"',
  ]);
});
