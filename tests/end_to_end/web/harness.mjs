// SPDX-License-Identifier: GPL-2.0-or-later
// What the browser tests share: the places they read from the environment (CTest sets them),
// a static file server on 127.0.0.1, Chromium under puppeteer-core, the page's test interface,
// PNG decoding and pixel comparison, and native headless runs of the reader to compare with.
//
// A test file calls `prerequisites([...])` first: where Chromium, web/node_modules or the web
// build is missing it says so and exits with SKIP_CODE, which CTest reports as skipped.
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const SKIP_CODE = 77;

// The ceiling of a wait for the page, the browser or a download, in ms: enough for a machine of
// two cores that another program keeps busy, and no cost when the awaited thing comes.
export const PATIENCE = 60000;

const here = path.dirname(fileURLToPath(import.meta.url));
const sourceRoot = path.resolve(here, '..', '..', '..');

// The places, from the environment (CTest), else the tree's defaults.
export const places = {
  web: process.env.KLV5_WEB_SOURCES || path.join(sourceRoot, 'web'),
  site: process.env.KLV5_WEB_SITE || path.join(sourceRoot, 'build-web', 'site'),
  reader: process.env.KLV5_READER || path.join(sourceRoot, 'build', 'app', 'klv5'),
  klvpack: process.env.KLVPACK || path.join(sourceRoot, 'build', 'tools', 'klvpack'),
  issue: process.env.SAMPLE_ISSUE || path.join(sourceRoot, 'build', 'issue'),
  issueSources: process.env.SAMPLE_ISSUE_SOURCES || path.join(sourceRoot, 'build', 'issue-src'),
  fixtures: path.join(here, 'fixtures'),
};

// Chromium: $CHROMIUM, else `chromium` on PATH; null when there is none.
export function findChromium() {
  const isExecutable = (f) => {
    try {
      fs.accessSync(f, fs.constants.X_OK);
      return fs.statSync(f).isFile();
    } catch {
      return false;
    }
  };
  if (process.env.CHROMIUM) return isExecutable(process.env.CHROMIUM) ? process.env.CHROMIUM : null;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    if (dir && isExecutable(path.join(dir, 'chromium'))) return path.join(dir, 'chromium');
  }
  return null;
}

const nodeModules = () => path.join(places.web, 'node_modules');
const requireFromWeb = () => createRequire(path.join(places.web, 'package.json'));

// Exits with SKIP_CODE unless every named prerequisite is there:
// 'chromium', 'node_modules', 'site' (the web build), 'issue' (the native build's sample issue
// and reader), 'klvpack'.
export function prerequisites(names) {
  const missing = [];
  for (const name of names) {
    if (name === 'chromium' && !findChromium()) {
      missing.push(process.env.CHROMIUM ? `no Chromium at CHROMIUM=${process.env.CHROMIUM}` : 'no chromium on PATH (or set CHROMIUM)');
    } else if (name === 'node_modules' && !fs.existsSync(path.join(nodeModules(), 'puppeteer-core'))) {
      missing.push(`no ${nodeModules()} (scripts/install-deps runs npm ci in web/)`);
    } else if (name === 'site' && !fs.existsSync(path.join(places.site, 'index.html'))) {
      missing.push(`no web build at ${places.site} (make web builds it)`);
    } else if (name === 'issue' && !(fs.existsSync(path.join(places.issue, 'klv5.dat')) && fs.existsSync(places.reader))) {
      missing.push(`no sample issue at ${places.issue} or no reader at ${places.reader}`);
    } else if (name === 'klvpack' && !fs.existsSync(places.klvpack)) {
      missing.push(`no klvpack at ${places.klvpack}`);
    }
  }
  if (missing.length > 0) {
    console.log(`SKIP: ${missing.join('; ')}`);
    process.exit(SKIP_CODE);
  }
}

// --- Files ------------------------------------------------------------------------------

export function tempDir(tag) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `klv5-web-${tag}-`));
}

// Copies the files (or every file of the folders) into dir.
export function copyInto(dir, ...sources) {
  fs.mkdirSync(dir, { recursive: true });
  for (const source of sources) {
    if (fs.statSync(source).isDirectory()) fs.cpSync(source, dir, { recursive: true });
    else fs.copyFileSync(source, path.join(dir, path.basename(source)));
  }
  return dir;
}

// --- The static file server ---------------------------------------------------------------

const MIME_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
};

export function mimeType(file) {
  return MIME_TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream';
}

// Serves the folder on 127.0.0.1 at a free port: {url (ending in /), requests, close()}.
// Every answer is uncached, so that a reload reads the files again.
export async function serve(root) {
  const requests = [];
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    requests.push(url.pathname);
    let file = path.join(root, decodeURIComponent(url.pathname));
    if (!file.startsWith(path.resolve(root))) {
      response.writeHead(403).end();
      return;
    }
    if (file.endsWith(path.sep)) file = path.join(file, 'index.html');
    fs.stat(file, (error, stat) => {
      if (error || !stat.isFile()) {
        response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
        return;
      }
      response.writeHead(200, {
        'Content-Type': mimeType(file),
        'Content-Length': stat.size,
        'Cache-Control': 'no-store',
      });
      if (request.method === 'HEAD') response.end();
      else fs.createReadStream(file).pipe(response);
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    // Stops at once: the browser's open connections are cut too, as a server gone would.
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

// --- The browser ------------------------------------------------------------------------

// Chromium keeps the socket that makes it one instance a profile in its temporary folder, and
// a socket's path has at most 107 bytes: under a long $TMPDIR the browser gets a short folder
// of its own in /tmp.
function browserTempDir() {
  const base = os.tmpdir().length <= 48 ? os.tmpdir() : '/tmp';
  return fs.mkdtempSync(path.join(base, 'klv5-chromium-'));
}

// Chromium headless with a fresh profile. `autoplay: false` leaves the browser's own policy in
// force, as for a visitor: sound only after a click on the page. close() ends it and removes
// the profile.
// `background: true` lets the programs of tabs that are not in front run at full speed, as in
// two windows side by side (a tab draws only in front, so bring it there to look at it).
export async function launchBrowser({ autoplay = true, background = false } = {}) {
  const puppeteer = requireFromWeb()('puppeteer-core');
  const profile = tempDir('profile');
  const browserTemp = browserTempDir();
  const args = [
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-quic',
  ];
  if (autoplay) args.push('--autoplay-policy=no-user-gesture-required');
  if (background) {
    args.push('--disable-background-timer-throttling', '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows');
  }
  // Chromium's sandbox does not start as root; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    userDataDir: profile,
    args,
    env: { ...process.env, TMPDIR: browserTemp },
    // Audio is muted by puppeteer's defaults; the graph still runs, and the tests read it.
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      fs.rmSync(profile, { recursive: true, force: true });
      fs.rmSync(browserTemp, { recursive: true, force: true });
    }
  };
  return browser;
}

// A new tab at url; its console and errors are kept in page.log for the messages of failures.
export async function openPage(browser, url, { width = 800, height = 600 } = {}) {
  const page = await browser.newPage();
  page.log = [];
  page.on('console', (m) => page.log.push(`console.${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => page.log.push(`pageerror: ${e.stack || e.message}`));
  page.on('requestfailed', (r) => page.log.push(`requestfailed: ${r.url()} ${r.failure()?.errorText}`));
  await page.setViewport({ width, height });
  if (url) await page.goto(url, { waitUntil: 'load' });
  return page;
}

// The page's log, for an assertion's message.
export function logOf(page) {
  return page.log.length ? `\npage log:\n  ${page.log.slice(-40).join('\n  ')}` : '';
}

// fn(...args) run in the page, its value (awaited, as JSON) here. Unlike page.evaluate, which
// puppeteer runs as a user gesture, this is no click or key press of the visitor: the page's
// rules for sound before a click stay in force.
export async function inPage(page, fn, ...args) {
  return evaluateSource(page, `(${fn.toString()})(...${JSON.stringify(args)})`);
}

async function evaluateSource(page, expression) {
  page.klv5Cdp ??= await page.createCDPSession();
  const { result, exceptionDetails } = await page.klv5Cdp.send('Runtime.evaluate', {
    expression,
    returnByValue: true,
    awaitPromise: true,
    userGesture: false,
  });
  if (exceptionDetails) {
    throw new Error(`in the page: ${exceptionDetails.exception?.description || exceptionDetails.text}${logOf(page)}`);
  }
  return result.value;
}

// Polls fn in the page (without a gesture) until it returns a true value; returns that value.
export async function waitInPage(page, what, fn, { timeout = PATIENCE, interval = 50, args = [] } = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    const value = await inPage(page, fn, ...args);
    if (value) return value;
    if (Date.now() > until) throw new Error(`${what}: not within ${timeout} ms${logOf(page)}`);
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

// Waits until window.klv5Page.state is one of the states; returns it.
export async function waitForState(page, states, timeout = PATIENCE) {
  const wanted = Array.isArray(states) ? states : [states];
  try {
    return await waitInPage(page, 'state', (s) => window.klv5Page && s.includes(window.klv5Page.state) && window.klv5Page.state, {
      timeout,
      args: [wanted],
    });
  } catch (e) {
    const state = await inPage(page, () => window.klv5Page?.state ?? 'no klv5Page').catch(() => 'unknown');
    throw new Error(`the page's state is ${state}, not ${wanted.join(' or ')}, after ${timeout} ms${logOf(page)}`);
  }
}

// The Uint8Array that fn (run in the page with args) returns, as a Buffer here; null for none.
export async function bytesFromPage(page, fn, ...args) {
  const base64 = await evaluateSource(
    page,
    `(async () => {
      const bytes = await (${fn.toString()})(...${JSON.stringify(args)});
      if (!bytes) return null;
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    })()`,
  );
  return base64 === null ? null : Buffer.from(base64, 'base64');
}

// The page's snapshot NAME: {width, height, rgba (Buffer), text}, or null.
export async function snapshot(page, name) {
  const meta = await inPage(page, (n) => {
    const s = window.klv5Page.snapshots[n];
    return s ? { width: s.width, height: s.height, text: s.text } : null;
  }, name);
  if (!meta) return null;
  meta.rgba = await bytesFromPage(page, (n) => window.klv5Page.snapshots[n].rgba, name);
  return meta;
}

// The names of the page's snapshots.
export async function snapshotNames(page) {
  return inPage(page, () => Object.keys(window.klv5Page.snapshots || {}));
}

// How far the canvas is from showing a frame: the number of the canvas's pixels that differ
// from the frame as the window's geometry draws it. That geometry: the largest 4:3
// rectangle of the canvas, centred on black; the frame enlarged by whole numbers (nearest
// neighbour, the largest multiple that fits) and the rest of the way scaled smoothly. The
// frame is drawn so here, in the page's own browser, and compared pixel for pixel. The picture
// is handed to the page once per name.
export async function canvasDifference(page, name, picture) {
  const known = await inPage(page, (n) => Boolean(window.klv5TestPictures?.[n]), name);
  if (!known) {
    await evaluateSource(
      page,
      `(() => {
        const text = atob(${JSON.stringify(picture.rgba.toString('base64'))});
        const rgba = new Uint8ClampedArray(text.length);
        for (let i = 0; i < text.length; ++i) rgba[i] = text.charCodeAt(i);
        window.klv5TestPictures ??= {};
        window.klv5TestPictures[${JSON.stringify(name)}] = new ImageData(rgba, ${picture.width}, ${picture.height});
      })()`,
    );
  }
  return inPage(
    page,
    (n) => {
      const frame = window.klv5TestPictures[n];
      const c = window.klv5Page.canvas;
      if (!c.width || !c.height) return c.width * c.height || 1;
      const canvasOf = (width, height) => {
        const k = document.createElement('canvas');
        k.width = width;
        k.height = height;
        return [k, k.getContext('2d')];
      };
      const [shownCanvas, shown] = canvasOf(c.width, c.height);
      shown.drawImage(c, 0, 0);
      const actual = shown.getImageData(0, 0, c.width, c.height).data;

      const wide = c.width * 3 > c.height * 4;
      const w = wide ? Math.floor((c.height * 4) / 3) : c.width;
      const h = wide ? c.height : Math.floor((c.width * 3) / 4);
      const x = Math.floor((c.width - w) / 2);
      const y = Math.floor((c.height - h) / 2);
      const px = Math.max(1, Math.floor(w / frame.width));
      const py = Math.max(1, Math.floor(h / frame.height));
      const [frameCanvas, frameContext] = canvasOf(frame.width, frame.height);
      frameContext.putImageData(frame, 0, 0);
      const [prescaled, prescaledContext] = canvasOf(frame.width * px, frame.height * py);
      prescaledContext.imageSmoothingEnabled = false;
      prescaledContext.drawImage(frameCanvas, 0, 0, prescaled.width, prescaled.height);
      const [, expectedContext] = canvasOf(c.width, c.height);
      expectedContext.fillStyle = '#000';
      expectedContext.fillRect(0, 0, c.width, c.height);
      expectedContext.imageSmoothingEnabled = prescaled.width !== w || prescaled.height !== h;
      expectedContext.imageSmoothingQuality = 'high';
      expectedContext.drawImage(prescaled, x, y, w, h);
      const expected = expectedContext.getImageData(0, 0, c.width, c.height).data;
      void shownCanvas;

      let differ = 0;
      for (let i = 0; i < expected.length; i += 4) {
        if (actual[i] !== expected[i] || actual[i + 1] !== expected[i + 1] || actual[i + 2] !== expected[i + 2]) ++differ;
      }
      return differ;
    },
    name,
  );
}

// The canvas shows a frame when at most this share of its pixels differ from it: the text
// cursor's cell, which blinks in real time, may be in the other phase.
export const CURSOR_SHARE = 0.0005;

// Waits until the canvas shows the picture; returns the number of pixels that differ. While
// waiting, none of the pictures of `never` ({name: picture}) may show.
export async function waitForCanvas(page, name, picture, { timeout = PATIENCE, never = {} } = {}) {
  const until = Date.now() + timeout;
  const allowed = async () => {
    const size = await inPage(page, () => window.klv5Page.canvas.width * window.klv5Page.canvas.height);
    return Math.floor(size * CURSOR_SHARE);
  };
  let least = Infinity;
  for (;;) {
    const differ = await canvasDifference(page, name, picture);
    least = Math.min(least, differ);
    if (differ <= (await allowed())) return differ;
    for (const [other, p] of Object.entries(never)) {
      const d = await canvasDifference(page, other, p);
      if (d <= (await allowed())) throw new Error(`the canvas shows ${other} while waiting for ${name}${logOf(page)}`);
    }
    if (Date.now() > until) {
      throw new Error(`the canvas does not show ${name} within ${timeout} ms (at least ${least} pixels differ)${logOf(page)}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Downloads of the browser land in a folder: waitFor(name) resolves with the file's bytes
// once Chromium has written it completely.
export async function catchDownloads(browser) {
  const dir = tempDir('downloads');
  const cdp = await browser.target().createCDPSession();
  const names = new Map(); // guid -> suggested file name
  const done = new Map(); // suggested name -> bytes
  const waiters = [];
  const settle = () => {
    for (const w of waiters.splice(0)) {
      if (done.has(w.name)) w.resolve(done.get(w.name));
      else waiters.push(w);
    }
  };
  cdp.on('Browser.downloadWillBegin', (e) => names.set(e.guid, e.suggestedFilename));
  cdp.on('Browser.downloadProgress', (e) => {
    if (e.state !== 'completed') return;
    const name = names.get(e.guid);
    done.set(name, fs.readFileSync(path.join(dir, e.guid)));
    settle();
  });
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: dir, eventsEnabled: true });
  return {
    dir,
    names: () => [...done.keys()],
    waitFor(name, timeout = PATIENCE) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no download of ${name} in ${timeout} ms (got: ${[...done.keys()].join(', ') || 'none'})`)), timeout);
        waiters.push({ name, resolve: (bytes) => { clearTimeout(timer); resolve(bytes); } });
        settle();
      });
    },
    close: async () => {
      await cdp.detach().catch(() => {});
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// --- Pictures -----------------------------------------------------------------------------

// A PNG file as {width, height, rgba (Buffer, 8-bit RGBA whatever the file's format)}.
export function readPng(file) {
  const { PNG } = requireFromWeb()('pngjs');
  const png = PNG.sync.read(fs.readFileSync(file));
  return { width: png.width, height: png.height, rgba: png.data };
}

// null when the pictures are equal pixel for pixel (colour and alpha), else what differs.
export function pictureDifference(actual, expected) {
  if (actual.width !== expected.width || actual.height !== expected.height) {
    return `${actual.width}x${actual.height}, expected ${expected.width}x${expected.height}`;
  }
  let count = 0;
  let first = -1;
  for (let i = 0; i < expected.rgba.length; i += 4) {
    if (actual.rgba.readUInt32BE(i) !== expected.rgba.readUInt32BE(i)) {
      if (first < 0) first = i / 4;
      ++count;
    }
  }
  if (count === 0) return null;
  const x = first % expected.width;
  const y = Math.floor(first / expected.width);
  const hex = (p) => [...p.rgba.subarray(first * 4, first * 4 + 4)].map((v) => v.toString(16).padStart(2, '0')).join('');
  return `${count} of ${expected.width * expected.height} pixels differ, the first at (${x}, ${y}): ${hex(actual)}, expected ${hex(expected)}`;
}

// --- The native reader --------------------------------------------------------------------

// Runs the native reader headless in issueDir with the script's text; the dump lands in
// dumpDir. Returns {code, out, err}.
export function runNative({ issueDir, script, dumpDir, args = [] }) {
  const scriptFile = path.join(dumpDir, '..', `${path.basename(dumpDir)}.script`);
  fs.mkdirSync(dumpDir, { recursive: true });
  fs.writeFileSync(scriptFile, script);
  const r = spawnSync(places.reader, ['--display=headless', `--script=${scriptFile}`, `--dump-dir=${dumpDir}`, ...args], {
    cwd: issueDir,
    encoding: 'utf8',
    timeout: 60000,
    env: { ...process.env, XDG_STATE_HOME: path.join(dumpDir, '..', 'state'), HOME: path.join(dumpDir, '..', 'home') },
  });
  return { code: r.status, out: r.stdout, err: r.stderr, error: r.error };
}

// --- The sample issue ---------------------------------------------------------------------

// A folder of the sample issue's klv5.dat and klv5.s3m (a damaged klv5.dat with `damaged`),
// and with `site` the web build's site beside them, as klvpack export --format=web lays it out.
export function sampleIssueFolder(tag, { site = false, damaged = false } = {}) {
  const dir = tempDir(tag);
  if (site) copyInto(dir, places.site);
  copyInto(dir, path.join(places.issue, 'klv5.dat'), path.join(places.issue, 'klv5.s3m'));
  if (damaged) damageDataFile(path.join(dir, 'klv5.dat'));
  return dir;
}

// Changes a byte of the packed stream, early enough that the stream then needs more codes
// than the file holds: the reader finds it damaged as it unpacks it.
export function damageDataFile(file) {
  const bytes = fs.readFileSync(file);
  bytes[64] ^= 0xff;
  fs.writeFileSync(file, bytes);
}

// The dump of a native run: NAME.png as a picture, NAME.txt as text, the names it holds.
export function nativeDump(dumpDir) {
  return {
    names: () => fs.readdirSync(dumpDir).filter((f) => f.endsWith('.png')).map((f) => f.slice(0, -4)).sort(),
    picture: (name) => readPng(path.join(dumpDir, `${name}.png`)),
    text: (name) => fs.readFileSync(path.join(dumpDir, `${name}.txt`), 'utf8'),
  };
}
