// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/export/html/html_site_files.h"

namespace klv5 {

// The screens draw at 16 px a row in the cell fonts, whose glyphs are the bitmaps' pixels as
// squares: at 100 % zoom each cell is the adapter's 9 x 16 (or 8 x 16) pixels. Blinking cells
// lose their foreground for half of each 32-frame period (457 ms at 70 Hz), unless the visitor
// asks for less motion. Narrower than 752 CSS px (the screen with the body's margins: a phone,
// or a window at 200 % zoom) an article shows its text reflowed and a page scales its cells to
// the width; an article's view switch, when chosen, decides instead.
const char kHtmlStyleSheet[] =
    R"css(@font-face{font-family:"klv5 vga9";src:url(klv5-vga9.woff) format("woff");font-display:block}
@font-face{font-family:"klv5 vga8";src:url(klv5-vga8.woff) format("woff");font-display:block}
@font-face{font-family:"klv5 ansi2";src:url(klv5-ansi2.woff) format("woff");font-display:block}
html{background:#000;color:#AAAAAA}
body{margin:0;padding:8px 16px;font:16px/1.5 sans-serif}
a{color:#55FFFF}
a:visited{color:#FF55FF}
h1,h2{color:#FFFFFF;font-size:1.25rem;margin:.5rem 0}
header{margin-bottom:8px}
header nav a{margin-right:1rem;display:inline-block;min-height:24px;line-height:24px}
.search{margin:.5rem 0}
.search input,.search button{font:inherit;background:#000;color:#FFFFFF;border:1px solid #AAAAAA}
.screen{font-family:"klv5 vga9",monospace;font-size:16px;line-height:16px;margin:0;padding:0;display:inline-block;
  white-space:pre;font-kerning:none;font-variant-ligatures:none;letter-spacing:0;word-spacing:0;background:#000;
  -webkit-font-smoothing:none}
.screen.vga8{font-family:"klv5 vga8",monospace}
.screen.ansi2{font-family:"klv5 ansi2",monospace}
.k{animation:klv5-blink 457ms step-end infinite}
@keyframes klv5-blink{50%{color:transparent}}
@media (prefers-reduced-motion:reduce){.k{animation:none}}
a:focus-visible,input:focus-visible,button:focus-visible,.screen:focus-visible{outline:3px solid #FFFF55;outline-offset:2px}
main:focus{outline:none}
.skip{position:absolute;left:-10000px;top:0}
.skip:focus{left:16px;background:#000;color:#FFFFFF;padding:4px}
.info{color:#AAAAAA}
.inert{color:#AAAAAA}
nav ul{list-style:none;padding-left:1.5rem}
.snippets{list-style:none;padding-left:1.5rem;margin:.25rem 0 .75rem}
.where{color:#AAAAAA}
mark{background:#FFFF55;color:#000000}
.screen span:target{outline:2px solid #FFFF55}
.screen{max-width:100%;overflow-x:auto}
.view{border:0;margin:.5rem 0;padding:0}
.view legend{float:left;padding:0;margin-right:.5rem}
.view label{margin-right:1rem;white-space:nowrap}
.view input{width:24px;height:24px;margin:0 .25rem 0 0;vertical-align:middle}
.prose{display:none;max-width:45em;font:1rem/1.5 sans-serif;overflow-wrap:anywhere}
.prose p,.prose pre{margin:0 0 1rem}
.prose pre{font:1rem/1.25 "klv5 vga9",monospace;white-space:pre-wrap}
.prose.ansi2 pre{font-family:"klv5 ansi2",monospace}
.prose .here{outline:2px solid #FFFF55}
.prose .d{display:inline-block;max-width:100%;overflow:hidden;white-space:nowrap;vertical-align:bottom}
.chart{max-width:100%;overflow-x:auto;margin:0 0 1rem}
.chart table{border-collapse:collapse}
.chart th,.chart td{border:1px solid #AAAAAA;padding:.25rem .5rem;text-align:left;vertical-align:top}
.chart thead th{color:#FFFFFF}
.chart .drawing{display:block;font:1rem/1 "klv5 vga9",monospace;white-space:pre;margin-bottom:.25rem}
.prose.ansi2 .chart .drawing{font-family:"klv5 ansi2",monospace}
@media (max-width:751px){
  .prose{display:block}
  main.article .screen{display:none}
  main.page .screen{font-size:calc((100vw - 32px) / 45);line-height:1}
  main.page .screen.ansi2{font-size:calc((100vw - 32px) / 40)}
}
body:has(#view-text:checked) .prose{display:block}
body:has(#view-text:checked) main.article .screen{display:none}
body:has(#view-screen:checked) .prose{display:none}
body:has(#view-screen:checked) main.article .screen{display:inline-block}
)css";

// search.html?q=QUERY. A word of the query matches the words that begin with it; a phrase (a
// text in double quotes, or words joined without a space as in "Ansi/2") matches its words
// whole and in a row, across lines too. A document holds the query when it holds every one of
// its terms. Words are runs of letters and digits, of any length; the index (search-index.js
// and the parts it names) was made with the same rule, so what a page shows is what is found.
// Each result shows the first lines its terms stand in, the words marked, each a link to that
// line. window.klv5Search(query) gives the results, for tests.
const char kHtmlSearchScript[] = R"js('use strict';
(function () {
  const WORD = /[\p{L}\p{N}]+/gu;
  const SNIPPETS = 3;
  const words = (text) => text.toLowerCase().match(WORD) || [];

  function terms(query) {
    const out = [];
    const pattern = /"([^"]*)"?|[^\s"]+/g;
    for (let m; (m = pattern.exec(query)) !== null;) {
      const quoted = m[1] !== undefined;
      const ws = words(quoted ? m[1] : m[0]);
      if (ws.length) out.push({ words: ws, whole: quoted || ws.length > 1 });
    }
    return out;
  }

  // The index's parts, each loaded once, as a script (which works from the disk too).
  const parts = {};
  const loads = {};
  window.klv5SearchPart = (name, data) => { parts[name] = data; };
  function load(name) {
    if (!loads[name]) {
      loads[name] = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = `search/${name}.js`;
        script.onload = () => (name in parts ? resolve(parts[name]) : reject(new Error(`search/${name}.js holds no part ${name}`)));
        script.onerror = () => reject(new Error(`search/${name}.js could not be read`));
        document.head.appendChild(script);
      });
    }
    return loads[name];
  }

  // The last of the sorted firsts that is not after `value`, else 0.
  function lastNotAfter(firsts, value) {
    let lo = 0;
    let hi = firsts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (firsts[mid] <= value) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  // A word's places, { document: [word numbers] }: the word alone when whole, else every word
  // that begins with it.
  async function placesOf(word, whole) {
    const index = window.klv5SearchIndex;
    const names = [];
    if (index.parts.length) {
      const start = lastNotAfter(index.parts, word);
      names.push(`w${start}`);
      if (!whole) for (let k = start + 1; k < index.parts.length && index.parts[k].startsWith(word); ++k) names.push(`w${k}`);
    }
    const places = {};
    for (const part of await Promise.all(names.map(load))) {
      for (const [w, list] of Object.entries(part)) {
        if (whole ? w !== word : !w.startsWith(word)) continue;
        for (let i = 0; i < list.length;) {
          const into = places[list[i]] || (places[list[i]] = []);
          const n = list[i + 1];
          for (let k = 0, at = 0; k < n; ++k) into.push((at += list[i + 2 + k]));
          i += 2 + n;
        }
      }
    }
    if (!whole) for (const list of Object.values(places)) list.sort((a, b) => a - b);
    return places;
  }

  // Where a term starts in each document that holds it.
  async function startsOf(term) {
    if (!term.whole) return placesOf(term.words[0], false);
    const each = await Promise.all(term.words.map((w) => placesOf(w, true)));
    const starts = {};
    for (const [d, first] of Object.entries(each[0])) {
      const rest = each.slice(1).map((p) => new Set(p[d] || []));
      const found = first.filter((at) => rest.every((set, i) => set.has(at + i + 1)));
      if (found.length) starts[d] = found;
    }
    return starts;
  }

  // The line that word number `at` of document d stands in: its number from 1, its text and
  // the number of its first word.
  async function lineOf(d, at) {
    const index = window.klv5SearchIndex;
    const firsts = index.docs[d][2];
    const block = lastNotAfter(firsts, at);
    const lines = await load(`l${d}-${block}`);
    let first = firsts[block];
    for (let i = 0; i < lines.length; ++i) {
      const n = words(lines[i]).length;
      if (at < first + n || i === lines.length - 1) return { number: block * index.linesPerBlock + i + 1, text: lines[i], first };
      first += n;
    }
    return { number: block * index.linesPerBlock + 1, text: '', first };
  }

  async function find(query) {
    const index = window.klv5SearchIndex;
    const ts = terms(query);
    if (!ts.length) return [];
    const starts = await Promise.all(ts.map(startsOf));
    const docs = Object.keys(starts[0]).filter((d) => starts.every((s) => s[d])).map(Number).sort((a, b) => a - b);
    return Promise.all(docs.map(async (d) => {
      const marked = new Set();
      const all = new Set();
      ts.forEach((t, i) => starts[i][d].forEach((at) => {
        all.add(at);
        for (let k = 0; k < t.words.length; ++k) marked.add(at + k);
      }));
      const hits = [];
      for (const at of [...all].sort((a, b) => a - b)) {
        const line = await lineOf(d, at);
        if (hits.length && hits[hits.length - 1].line === line.number) continue;
        if (hits.length === SNIPPETS) break;
        const marks = [];
        let n = line.first;
        for (const m of line.text.matchAll(WORD)) if (marked.has(n++)) marks.push([m.index, m.index + m[0].length]);
        hits.push({ line: line.number, text: line.text, marks });
      }
      return { file: index.docs[d][0], title: index.docs[d][1], hits };
    }));
  }
  window.klv5Search = find;

  function snippet(file, hit) {
    const link = document.createElement('a');
    link.href = `${file}#l${hit.line}`;
    const where = document.createElement('span');
    where.className = 'where';
    where.textContent = `line ${hit.line}: `;
    link.appendChild(where);
    let from = 0;
    for (const [start, end] of hit.marks) {
      link.appendChild(document.createTextNode(hit.text.slice(from, start)));
      const mark = document.createElement('mark');
      mark.textContent = hit.text.slice(start, end);
      link.appendChild(mark);
      from = end;
    }
    link.appendChild(document.createTextNode(hit.text.slice(from)));
    const item = document.createElement('li');
    item.appendChild(link);
    return item;
  }

  async function show() {
    const list = document.getElementById('search-results');
    const status = document.getElementById('search-status');
    if (!list || !status || !window.klv5SearchIndex) return;
    const query = new URLSearchParams(location.search).get('q') || '';
    document.getElementById('q').value = query;
    list.textContent = '';
    if (!terms(query).length) {
      status.textContent = 'Type a word to look for.';
      return;
    }
    let results;
    try {
      results = await find(query);
    } catch (e) {
      status.textContent = `The search index could not be read: ${e.message}`;
      return;
    }
    for (const r of results) {
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.href = r.file;
      link.className = 'title';
      link.textContent = r.title;
      item.appendChild(link);
      const lines = document.createElement('ul');
      lines.className = 'snippets';
      for (const hit of r.hits) lines.appendChild(snippet(r.file, hit));
      item.appendChild(lines);
      list.appendChild(item);
    }
    status.textContent = `${results.length}${results.length === 1 ? ' page holds ' : ' pages hold '}\u201c${query}\u201d.`;
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', show);
  else show();
})();
)js";

// An article's view switch. Without a choice the stylesheet decides (the text reflowed on
// narrow screens and at high zoom, the exact screen elsewhere) and the switch shows which;
// a choice is kept in localStorage for every article of the site. Without JavaScript the
// switch works on its own page, the stylesheet following it. A link to a screen's line leads
// to the prose's block of that line when the prose shows.
const char kHtmlViewScript[] = R"js('use strict';
(function () {
  const KEY = 'klv5-view';
  const narrow = matchMedia('(max-width: 751px)');
  let chosen = null;
  try {
    chosen = localStorage.getItem(KEY);
  } catch (e) {
    chosen = null;
  }
  const radios = () => [...document.querySelectorAll('input[name="view"]')];
  function show() {
    const view = chosen === 'text' || chosen === 'screen' ? chosen : narrow.matches ? 'text' : 'screen';
    for (const radio of radios()) radio.checked = radio.value === view;
  }
  function start() {
    for (const radio of radios()) {
      radio.addEventListener('change', () => {
        chosen = radio.value;
        try {
          localStorage.setItem(KEY, chosen);
        } catch (e) {
          // A browser that keeps nothing keeps the choice for this page alone.
        }
      });
    }
    narrow.addEventListener('change', show);
    show();
    follow();
    window.addEventListener('hashchange', follow);
  }
  // A link to a line of the screen (#lN, as the search gives) while the prose shows: to the
  // block of the prose that holds the line.
  function follow() {
    const line = /^#l(\d+)$/u.exec(location.hash);
    const screen = document.querySelector('pre.screen');
    if (!line || !screen || getComputedStyle(screen).display !== 'none') return;
    let block = null;
    for (const b of document.querySelectorAll('.prose [data-line]')) {
      if (Number(b.dataset.line) > Number(line[1])) break;
      block = b;
    }
    if (!block) return;
    for (const b of document.querySelectorAll('.prose .here')) b.classList.remove('here');
    block.classList.add('here');
    block.scrollIntoView();
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
)js";

}  // namespace klv5
