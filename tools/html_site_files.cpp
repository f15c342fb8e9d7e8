// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/html_site_files.h"

namespace klv5 {

// The screens draw at 16 px a row in the cell fonts, whose glyphs are the bitmaps' pixels as
// squares: at 100 % zoom each cell is the adapter's 9 x 16 (or 8 x 16) pixels. Blinking cells
// lose their foreground for half of each 32-frame period (457 ms at 70 Hz), unless the visitor
// asks for less motion.
const char kHtmlStyleSheet[] = R"css(@font-face{font-family:"klv5 vga9";src:url(klv5-vga9.woff) format("woff");font-display:block}
@font-face{font-family:"klv5 vga8";src:url(klv5-vga8.woff) format("woff");font-display:block}
@font-face{font-family:"klv5 ansi2";src:url(klv5-ansi2.woff) format("woff");font-display:block}
html{background:#000;color:#AAAAAA}
body{margin:0;padding:8px 16px;font:16px/1.5 sans-serif}
a{color:#55FFFF}
a:visited{color:#FF55FF}
h1,h2{color:#FFFFFF;font-size:1.25rem;margin:.5rem 0}
header{margin-bottom:8px}
header nav a{margin-right:1rem}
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
)css";

// search.html?q=WORDS: the documents that hold every word (a word of the query matches the
// index's words that begin with it).
const char kHtmlSearchScript[] = R"js('use strict';
(function () {
  function words(text) {
    return text.toLowerCase().split(/[^a-z0-9\u00c0-\uffff]+/).filter(function (w) { return w.length > 0; });
  }
  function find(query) {
    var index = window.klv5SearchIndex;
    var keys = Object.keys(index.words);
    var found = null;
    words(query).forEach(function (w) {
      var docs = {};
      keys.forEach(function (k) {
        if (k.indexOf(w) === 0) index.words[k].forEach(function (d) { docs[d] = true; });
      });
      found = found === null ? docs : Object.keys(found).reduce(function (both, d) {
        if (docs[d]) both[d] = true;
        return both;
      }, {});
    });
    return Object.keys(found || {}).map(Number).sort(function (a, b) { return a - b; }).map(function (d) {
      return { file: index.docs[d][0], title: index.docs[d][1] };
    });
  }
  window.klv5Search = find;
  function show() {
    var list = document.getElementById('search-results');
    var status = document.getElementById('search-status');
    if (!list || !status || !window.klv5SearchIndex) return;
    var query = new URLSearchParams(location.search).get('q') || '';
    document.getElementById('q').value = query;
    list.textContent = '';
    if (!words(query).length) {
      status.textContent = 'Type a word to look for.';
      return;
    }
    var results = find(query);
    status.textContent = results.length + (results.length === 1 ? ' page holds ' : ' pages hold ') + '\u201c' + query + '\u201d.';
    results.forEach(function (r) {
      var item = document.createElement('li');
      var link = document.createElement('a');
      link.href = r.file;
      link.textContent = r.title;
      item.appendChild(link);
      list.appendChild(item);
    });
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', show);
  else show();
})();
)js";

}  // namespace klv5
