// SPDX-License-Identifier: GPL-2.0-or-later
// The web edition's figures: what a visitor downloads (the site without the issue's files,
// gzip-compressed as a web server sends it), the time from navigation to the PC's first
// frame on loopback in headless Chromium, and the CPU time of the page's renderer process
// while the reader rests in a menu with its music playing.
//
//   node bench/bench_web.mjs SITE_DIR ISSUE_DIR [--runs=N] [--rest-seconds=S]
//
// SITE_DIR is build-web/site (make web), ISSUE_DIR an issue folder (build/issue).
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { execFileSync } from 'node:child_process';

const require = createRequire(new URL('../web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const found = args.find((a) => a.startsWith(`--${name}=`));
  return found ? Number(found.split('=')[1]) : fallback;
};
const [siteDir, issueDir] = args.filter((a) => !a.startsWith('--'));
if (!siteDir || !issueDir) {
  console.error('usage: node bench/bench_web.mjs SITE_DIR ISSUE_DIR [--runs=N] [--rest-seconds=S]');
  process.exit(2);
}
const runs = option('runs', 5);
const restSeconds = option('rest-seconds', 10);

// --- Transfer size ------------------------------------------------------------------------

let total = 0;
let raw = 0;
console.log('transfer size of the site without the issue (gzip -9):');
for (const name of fs.readdirSync(siteDir).sort()) {
  const bytes = fs.readFileSync(path.join(siteDir, name));
  const packed = zlib.gzipSync(bytes, { level: 9 }).length;
  total += packed;
  raw += bytes.length;
  console.log(`  ${name.padEnd(24)} ${String(bytes.length).padStart(9)} B -> ${String(packed).padStart(8)} B`);
}
console.log(`  total ${(raw / 1e6).toFixed(3)} MB -> ${(total / 1e6).toFixed(3)} MB (target under 1.5 MB)`);

// --- A server on loopback ------------------------------------------------------------------

const served = fs.mkdtempSync(path.join(os.tmpdir(), 'klv5-bench-web-'));
for (const name of fs.readdirSync(siteDir)) fs.copyFileSync(path.join(siteDir, name), path.join(served, name));
for (const name of ['klv5.dat', 'klv5.s3m']) fs.copyFileSync(path.join(issueDir, name), path.join(served, name));
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
const server = http.createServer((request, response) => {
  const name = path.basename(decodeURIComponent(new URL(request.url, 'http://x').pathname)) || 'index.html';
  const file = path.join(served, name);
  if (!fs.existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'Content-Type': types[path.extname(name)] || 'application/octet-stream' });
  response.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

const chromium = process.env.CHROMIUM || 'chromium';
const executablePath = execFileSync('sh', ['-c', `command -v ${chromium}`]).toString().trim();
const flags = ['--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
               '--disable-quic', '--autoplay-policy=no-user-gesture-required'];
if (process.getuid?.() === 0) flags.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath, headless: true, args: flags,
                                         defaultViewport: { width: 1024, height: 800 } });

// --- Navigation to the first frame -----------------------------------------------------------

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const firsts = [];
for (let i = 0; i < runs; ++i) {
  // A new context each time: nothing cached, nothing kept from the run before.
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  await page.click('#start');
  await page.waitForFunction(() => window.klv5Page && window.klv5Page.firstFrameAt !== null, { timeout: 30000 });
  const first = await page.evaluate(() => window.klv5Page.firstFrameAt);
  firsts.push(first);
  await context.close();
}
console.log(`navigation to the first frame (clicked at once): median ${median(firsts).toFixed(0)} ms, ` +
            `runs ${firsts.map((t) => t.toFixed(0)).join(' ')} ms (target under 1000 ms)`);

// --- Resting in a menu -------------------------------------------------------------------------

// Clock ticks of user and system time of a process.
function cpuTicks(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}
function processesOf(rootPid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch { /* gone meanwhile */ }
  }
  const all = [];
  const walk = (pid) => { for (const c of children.get(pid) || []) { all.push(c); walk(c); } };
  walk(rootPid);
  return all.map((pid) => {
    let type = 'other';
    try {
      const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const match = cmdline.match(/--type=([a-z-]+)/);
      if (match) type = match[1];
    } catch { /* gone */ }
    return { pid, type };
  });
}

// Only the page's own renderer runs: the browser's first tab goes.
for (const other of await browser.pages()) await other.close();
const context = await browser.createBrowserContext();
const page = await context.newPage();
await page.goto(url);
await page.click('#start');
// The sound set-up of a first visit (the defaults), then the intro, then the menu.
await new Promise((r) => setTimeout(r, 3500));
await page.keyboard.press('Enter');
await new Promise((r) => setTimeout(r, 300));
for (let i = 0; i < 5; ++i) await page.keyboard.press('Enter');
await new Promise((r) => setTimeout(r, 22000));
const level = await page.evaluate(() => window.klv5Page.audioLevel());
// The screen's text for screen readers over the set-up, the intro and the menu, and a few
// moves of the bar: the screens the reader handed over and those the page read (once each
// settled), and the time of a read.
for (const key of ['ArrowDown', 'ArrowDown', 'ArrowUp', 'ArrowUp']) {
  await page.keyboard.press(key);
  await new Promise((r) => setTimeout(r, 300));
}
const mirror = await page.evaluate(() => window.klv5Page.mirror.stats);
console.log(`the screen's text: ${mirror.dumps} screens handed to the page, ${mirror.reads} read once settled, ` +
            `a read ${(mirror.readMsTotal / Math.max(1, mirror.reads)).toFixed(2)} ms on average, ` +
            `${mirror.readMsMax.toFixed(2)} ms at most`);
// The page's renderer is the one that holds the reader's memory: the largest; any other is
// an empty tab's or a spare one, counted apart.
const residentKb = (pid) => Number((fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/) || [0, 0])[1]);
const renderers = processesOf(browser.process().pid).filter((p) => p.type === 'renderer')
  .sort((a, b) => residentKb(b.pid) - residentKb(a.pid));
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());
const before = renderers.map((p) => cpuTicks(p.pid));
const startedAt = process.hrtime.bigint();
await new Promise((r) => setTimeout(r, restSeconds * 1000));
const seconds = Number(process.hrtime.bigint() - startedAt) / 1e9;
const after = renderers.map((p) => cpuTicks(p.pid));
const used = (after[0] - before[0]) / ticksPerSecond;
const others = after.slice(1).reduce((sum, t, i) => sum + t - before[i + 1], 0) / ticksPerSecond;
console.log(`the page's renderer process at rest in the menu for ${seconds.toFixed(1)} s, music level ` +
            `${level.toFixed(3)}: ${(100 * used / seconds).toFixed(2)} % of one core (target under 3 %); ` +
            `${renderers.length - 1} other renderer processes: ${(100 * others / seconds).toFixed(2)} %`);

await browser.close();
server.close();
fs.rmSync(served, { recursive: true, force: true });
