// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's screen as text for screen readers: the reader hands the page its screen as the
// headless dump writes it (a line of characters a text row, a blank line, a line of
// attributes a row) whenever it changes; the mirror keeps the screen's lines in an off-screen
// region and says in a polite live region what changed, in a few words: the entry under the
// bar when the bar moves (with its info lines, when the page was told them), the title and
// the lines of an article when it opens, pages or scrolls, a menu and its bar, a list and
// the choice it marks, the lines of any other new screen. Box drawing and block characters
// are decoration and left out.
//
// All of it comes from the screen and the keys the page sent: the mirror knows nothing of
// the reader's menus or pagers, and costs the frame loop nothing. A screen is read once the
// reader has left it alone for a moment (a wipe changes it every frame), or at the latest a
// second after it began to change.

const SETTLE_MS = 120;
const LONGEST_WAIT_MS = 1000;
// A bar that moves changes a few rows, and of their characters only the markers.
const MOST_BAR_ROWS = 4;
const MOST_BAR_CHARACTERS = 4;
// Rows with text that stay as they were make a change a change within the same screen.
const LEAST_KEPT_TEXT_ROWS = 3;

// Box drawing (U+2500-U+257F) and block elements (U+2580-U+259F).
const isDecoration = (ch) => ch >= '\u2500' && ch <= '\u259f';
const hasLetters = (text) => /[\p{L}\p{N}]/u.test(text);

// The dump as {graphics} or {rows: [[character...]...], attributes: [[number...]...]}.
export function parseDump(dump) {
  if (dump.startsWith('mode 13h')) return { graphics: true };
  const lines = dump.split('\n');
  const blank = lines.indexOf('') < 0 ? lines.length : lines.indexOf('');
  const rows = lines.slice(0, blank).map((line) => Array.from(line));
  // A cell without its attribute (a dump cut short) reads as light grey on black.
  const attributes = rows.map((cells, r) => {
    const line = lines[blank + 1 + r] || '';
    return cells.map((_, c) => {
      const attribute = parseInt(line.slice(c * 2, c * 2 + 2), 16);
      return Number.isNaN(attribute) ? 0x07 : attribute;
    });
  });
  return { graphics: false, rows, attributes };
}

// The readable text of cells: decoration and no-break spaces as spaces, runs of spaces as one.
export function cellText(cells) {
  return cells.map((ch) => (isDecoration(ch) || ch === '\u00a0' ? ' ' : ch)).join('').replace(/\s+/g, ' ').trim();
}

// A menu label's words without the marker in front of them ("► ", "· ").
function entryText(text) {
  return text.replace(/^[^\p{L}\p{N}(]+/u, '').trim();
}

// The screen's lines that have something to read.
export function screenLines(screen) {
  return screen.rows.map(cellText).filter((line) => line !== '');
}

// The rows in which two screens differ, in characters or attributes.
function changedRows(before, after) {
  const rows = [];
  for (let r = 0; r < after.rows.length; ++r) {
    const a = before.rows[r] || [];
    const b = after.rows[r];
    const ca = before.attributes[r] || [];
    const cb = after.attributes[r];
    let characters = 0;
    let cells = 0;
    for (let c = 0; c < b.length; ++c) {
      if (a[c] !== b[c]) ++characters;
      if (a[c] !== b[c] || ca[c] !== cb[c]) ++cells;
    }
    if (cells > 0) rows.push({ row: r, characters, cells });
  }
  return rows;
}

// Where a bar that moved now stands: of the runs of changed cells, the one whose colours
// became the most prominent (a background where there was none, a brighter foreground),
// when another one's became less so (where the bar was; a line that only fades in is no
// bar). Its text, or null.
export function movedBar(before, after, rows) {
  let best = null;
  let left = false;
  for (const { row } of rows) {
    const a = before.attributes[row];
    const b = after.attributes[row];
    const cells = after.rows[row];
    for (let c = 0; c < cells.length;) {
      if (a[c] === b[c] && before.rows[row][c] === cells[c]) {
        ++c;
        continue;
      }
      const start = c;
      let score = 0;
      for (; c < cells.length && (a[c] !== b[c] || before.rows[row][c] !== cells[c]); ++c) {
        score += ((b[c] >> 4) - (a[c] >> 4)) * 16 + ((b[c] & 15) - (a[c] & 15));
      }
      const text = entryText(cellText(cells.slice(start, c)));
      if (score < 0) left = true;
      if (score > 0 && hasLetters(text) && (!best || score > best.score)) best = { score, text };
    }
  }
  return best && left ? best.text : null;
}

// The bar on a screen seen whole: the one run of cells with letters whose background stands
// out from the rest of its row. {text, row}, or null when there is not exactly one.
export function standingBar(screen, rows) {
  const found = [];
  for (const row of rows) {
    const attributes = screen.attributes[row];
    const counts = new Map();
    for (const a of attributes) counts.set(a >> 4, (counts.get(a >> 4) || 0) + 1);
    const common = [...counts.entries()].sort((x, y) => y[1] - x[1])[0][0];
    for (let c = 0; c < attributes.length;) {
      const background = attributes[c] >> 4;
      if (background === common) {
        ++c;
        continue;
      }
      const start = c;
      while (c < attributes.length && attributes[c] >> 4 === background) ++c;
      const text = entryText(cellText(screen.rows[row].slice(start, c)));
      if (c - start >= 8 && c - start < attributes.length && hasLetters(text)) found.push({ text, row });
    }
  }
  return found.length === 1 ? found[0] : null;
}

// The lines of the menu around a bar on `row`: the rows of text above and below it, over
// gaps of one empty row (a frame's inside), up to two empty rows.
export function menuLines(screen, row) {
  const texts = screen.rows.map(cellText);
  const reach = (step) => {
    let r = row;
    for (let next = row + step; next >= 0 && next < texts.length; next += step) {
      if (texts[next] !== '') r = next;
      else if (texts[next + step] === '' || texts[next + step] === undefined) break;
    }
    return r;
  };
  return texts.slice(reach(-1), reach(1) + 1).filter((line) => line !== '');
}

function paragraphs(lines) {
  return lines.map((line) => {
    const p = document.createElement('p');
    p.textContent = line;
    return p;
  });
}

// The pieces of text of a row, apart where two spaces or more (or decoration) stand between
// them: {row, start, text, attribute (of its first letter)}.
function segments(screen, row) {
  const cells = screen.rows[row].map((ch) => (isDecoration(ch) || ch === '\u00a0' ? ' ' : ch));
  const found = [];
  const text = cells.join('');
  for (const match of text.matchAll(/\S+(?: \S+)*/g)) {
    // Offsets in code points: one a cell.
    const start = Array.from(text.slice(0, match.index)).length;
    const letter = Array.from(match[0]).findIndex((ch) => hasLetters(ch));
    if (letter < 0) continue;
    found.push({ row, start, text: match[0], attribute: screen.attributes[row][start + letter] });
  }
  return found;
}

// The choice of a list that marks it by colour alone: of the rows' pieces of text, the one
// piece in a colour of its own, brighter than that of three or more others in the rows it
// stands among or next to (the list's other entries). Its text, or null when there is not exactly one.
export function listChoice(screen, rows) {
  const pieces = rows.flatMap((row) => segments(screen, row));
  const byColour = new Map();
  for (const piece of pieces) {
    if (!byColour.has(piece.attribute)) byColour.set(piece.attribute, []);
    byColour.get(piece.attribute).push(piece);
  }
  const brighter = (a, b) => (a >> 4) > (b >> 4) || ((a >> 4) === (b >> 4) && (a & 15) > (b & 15));
  const found = [];
  for (const [colour, alone] of byColour) {
    if (alone.length !== 1) continue;
    const { row } = alone[0];
    const list = [...byColour.entries()].some(([other, entries]) => entries.length >= 3 && brighter(colour, other) &&
      Math.min(...entries.map((e) => e.row)) - 1 <= row && row <= Math.max(...entries.map((e) => e.row)) + 1);
    if (list) found.push(alone[0].text);
  }
  return found.length === 1 ? entryText(found[0]) : null;
}

// The lines that came into view when the changed rows scrolled by a few lines (an article
// moved by a line): the rows that are not the old ones moved up or down. Null for a change
// that is no such scroll.
export function scrolledLines(before, after, rows) {
  const first = rows[0].row;
  const last = rows[rows.length - 1].row;
  const old = [];
  const now = [];
  for (let r = first; r <= last; ++r) {
    old.push(cellText(before.rows[r]));
    now.push(cellText(after.rows[r]));
  }
  const n = now.length;
  for (let k = 1; k <= Math.floor(n / 3); ++k) {
    for (const direction of [1, -1]) {
      let moved = 0;
      const fresh = [];
      for (let i = 0; i < n; ++i) {
        const j = i + direction * k;
        if (j >= 0 && j < n && now[i] === old[j]) {
          if (now[i] !== '') ++moved;
        } else if (now[i] !== '') {
          fresh.push(now[i]);
        }
      }
      // Allowing for a row or two of the frame that changed besides (a line number).
      if (moved >= LEAST_KEPT_TEXT_ROWS && fresh.length <= k + 2) return fresh;
    }
  }
  return null;
}

export class TextMirror {
  // `region`: the element that holds the screen's lines; `news`: the polite live region;
  // `introText()`: what to say of the graphics mode.
  constructor({ region, news, introText }) {
    this.region = region;
    this.news = news;
    this.introText = introText;
    this.pending = null;
    this.timer = null;
    this.firstPendingAt = 0;
    this.shown = null; // the screen last read
    this.entry = null; // the entry under the bar, as last seen
    this.title = null; // what the screen shows, when an entry opened it
    this.activated = false; // a key or click that opens the entry under the bar came since
    this.leaving = false; // a key or click that leaves a screen came since
    this.said = [];
    this.lines = [];
    this.info = new Map();
    // What it cost: the screens handed over, those read, and the time the reads took.
    this.stats = { dumps: 0, reads: 0, readMsTotal: 0, readMsMax: 0 };
  }

  // The info lines of the menu entries ([{label, info: [line...]}]), for the issue
  // that runs; none for an issue the page knows nothing of.
  setEntries(entries) {
    this.info = new Map();
    for (const entry of Array.isArray(entries) ? entries : []) {
      const { label, info } = entry && typeof entry === 'object' ? entry : {};
      const key = entryText(cellText(Array.from(String(label ?? ''))));
      if (key && Array.isArray(info) && !this.info.has(key)) this.info.set(key, info.map(String));
    }
  }

  // An entry with its info lines.
  entryWithInfo(entry) {
    return [entry, ...(this.info.get(entry) || [])];
  }

  // The reader's screen changed: read it once it settles.
  screenText(dump) {
    this.pending = dump;
    ++this.stats.dumps;
    const now = performance.now();
    if (this.timer === null) this.firstPendingAt = now;
    else clearTimeout(this.timer);
    const wait = Math.max(0, Math.min(SETTLE_MS, this.firstPendingAt + LONGEST_WAIT_MS - now));
    this.timer = setTimeout(() => this.settle(), wait);
  }

  // The page sent the PC a key (its name as the key row names them) or a click.
  keySent(name) {
    if (name === 'Enter' || name === 'click') {
      this.activated = true;
    } else if (name === 'Esc') {
      this.activated = false;
      this.leaving = true;
    }
  }

  settle() {
    this.timer = null;
    const dump = this.pending;
    this.pending = null;
    if (dump === null) return;
    const startedAt = performance.now();
    this.read(parseDump(dump));
    const ms = performance.now() - startedAt;
    ++this.stats.reads;
    this.stats.readMsTotal += ms;
    this.stats.readMsMax = Math.max(this.stats.readMsMax, ms);
  }

  read(screen) {
    const before = this.shown;
    this.shown = screen;
    if (screen.graphics) {
      if (!before || !before.graphics) {
        const text = this.introText();
        this.showLines([text]);
        this.say([text]);
      }
      this.title = null;
      return;
    }
    this.showLines(screenLines(screen));
    const all = screen.rows.map((_, r) => ({ row: r }));
    if (!before || before.graphics || before.rows.length !== screen.rows.length) {
      this.readNewScreen(screen, all, null, true);
      return;
    }
    const rows = changedRows(before, screen);
    if (rows.length === 0) return;
    if (rows.length <= MOST_BAR_ROWS && rows.every((r) => r.characters <= MOST_BAR_CHARACTERS)) {
      const bar = movedBar(before, screen, rows);
      if (bar) {
        this.entry = bar;
        this.say(this.entryWithInfo(bar));
        return;
      }
    }
    const changed = new Set(rows.map((r) => r.row));
    const kept = screen.rows.filter((cells, r) => !changed.has(r) && hasLetters(cellText(cells))).length;
    const opened = this.activated && this.entry;
    // What an entry opened keeps its title until a key leaves it: an article that pages.
    const title = opened ? this.entry : this.leaving ? null : this.title;
    if (opened && kept >= LEAST_KEPT_TEXT_ROWS) {
      // The next question on the same screen (the set-up's next list): its lines and choice.
      this.readNewScreen(screen, rows.filter((r) => r.characters > 0), title, true);
      return;
    }
    if (opened || kept < LEAST_KEPT_TEXT_ROWS) {
      // A screen of its own; an article's colours are no list's.
      this.readNewScreen(screen, all, title, title === null);
      return;
    }
    // The same screen with new lines: those alone, or of a scroll only the lines it brought.
    const scrolled = scrolledLines(before, screen, rows);
    if (scrolled && scrolled.length > 0) {
      this.activated = this.leaving = false;
      this.say(scrolled);
      return;
    }
    // Rows that only changed colour (a line that fades) say nothing new.
    this.readNewScreen(screen, rows.filter((r) => r.characters > 0), title);
  }

  // Says the lines of the rows, after the title; and the entry under the bar, or with `lists`
  // the choice a list marks by colour alone.
  readNewScreen(screen, rows, title, lists = false) {
    this.activated = this.leaving = false;
    this.title = title;
    let lines = rows.map(({ row }) => cellText(screen.rows[row])).filter((line) => line !== '');
    const numbers = rows.map((r) => r.row);
    const menu = standingBar(screen, numbers);
    // Of a menu, the menu alone: the rest of its page is in the screen's lines.
    if (menu && rows.length === screen.rows.length) lines = menuLines(screen, menu.row);
    const bar = menu ? menu.text : lists ? listChoice(screen, numbers) : null;
    if (bar) this.entry = bar;
    if (lines.length === 0 && !bar) return;
    const words = title ? [title, ...lines] : lines;
    if (bar) words.push(`Selected: ${bar}`, ...(this.info.get(bar) || []));
    this.say(words);
  }

  showLines(lines) {
    if (lines.length === this.lines.length && lines.every((line, i) => line === this.lines[i])) return;
    this.lines = lines;
    this.region.replaceChildren(...paragraphs(lines));
  }

  // A polite announcement of the lines, a paragraph each; what tests and tools can see of it
  // stays in `said`, a line of text each.
  say(lines) {
    if (lines.length === 0) return;
    this.said.push(lines.join('\n'));
    this.news.replaceChildren(...paragraphs(lines));
  }
}
