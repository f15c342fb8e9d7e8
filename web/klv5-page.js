// SPDX-License-Identifier: GPL-2.0-or-later
// The web edition's page: fetches (or takes from the visitor) the issue's files, starts the
// reader compiled to WebAssembly on them, draws its frames on the canvas, turns the page's
// keys, mouse and touches into the PC's, plays its music and keeps klv5.cfg and the saved
// articles in the browser.
import createKlv5 from './klv5.js';
import { Klv5Music } from './klv5-music.js';
import { droppedFiles } from './klv5-drop.js';
import { IssueLock, askToKeepStorage } from './klv5-storage.js';
import { keepForOffline, startOffline } from './klv5-offline.js';
import { TextMirror } from './klv5-mirror.js';

const canvas = document.getElementById('screen');
const overlay = document.getElementById('overlay');
const startButton = document.getElementById('start');
const context = canvas.getContext('2d');

const params = new URLSearchParams(location.search);
const scriptName = params.get('script');

// What tests and the visitor's tools can see of a run.
const page = {
  state: 'overlay',
  exitCode: null,
  snapshots: {},
  lastFrame: null,
  presents: 0,
  firstFrameAt: null,
  downloads: [],
  storageKept: null, // whether the browser promised to keep the page's storage (null: not asked, or no such promise)
  canvas,
  audioLevel: () => (music ? music.level() : 0),
};
window.klv5Page = page;

// The screen's text for screen readers, beside the canvas.
const mirror = new TextMirror({
  region: document.getElementById('screen-text'),
  news: document.getElementById('screen-news'),
  introText: () => 'The intro: the magazine\'s logo zooms in over a star field, then the issue\'s picture drops in; the menu follows.',
});
page.mirror = mirror;

// What the export told the page of the issue beside it: the info lines of the menus' entries,
// and where the issue's text edition is when it wrote one.
const issueNotes = (() => {
  try {
    const notes = JSON.parse(document.getElementById('issue-notes')?.textContent || '{}');
    return notes && typeof notes === 'object' ? notes : {};
  } catch {
    return {};
  }
})();
if (typeof issueNotes.textEdition === 'string' && !params.get('issue')) {
  const link = document.getElementById('text-edition');
  link.href = issueNotes.textEdition;
  link.hidden = false;
}

// --- The issue's files ----------------------------------------------------------------

const ISSUE_FILES = ['klv5.dat', 'klv5.s3m', 'klv5.cfg'];
const KEPT_FILE = /^(klv5\.cfg|klvsave\d+\.bin)$/i;

// The folder the issue's files come from: the page's own, or ?issue=PATH/ on the same site
// (a link cannot make the page fetch from elsewhere).
function issueFolder() {
  const asked = params.get('issue');
  if (!asked) return new URL('./', location.href);
  let url = new URL(asked, location.href);
  if (url.origin !== location.origin) throw new Error(`the issue folder ${asked} is not on this site`);
  if (!url.pathname.endsWith('/')) url = new URL(url.pathname + '/', url);
  return url;
}

// The site's own folder holds no klv5.cfg (an export leaves it out: each visitor's set-up is
// kept by the browser), so it is not asked for there, which would only be a 404 at every
// visit; an ?issue= folder may hold one, made for its readers.
async function fetchIssue(folder) {
  const files = {};
  const names = params.get('issue') ? ISSUE_FILES : ISSUE_FILES.filter((name) => name !== 'klv5.cfg');
  const found = [];
  await Promise.all(names.map(async (name) => {
    const url = new URL(name, folder);
    const response = await fetch(url, { cache: 'no-cache' }).catch(() => null);
    if (response && response.ok) {
      files[name] = new Uint8Array(await response.arrayBuffer());
      found.push(url);
    } else if (!response || response.status !== 404) {
      notFetched(name);
    }
  }));
  keepForOffline(found);
  return files;
}

// A word in the page for each file that the network (or the site) did not give; a file that
// is not there (404) is no such failure.
const fetchFailures = new Set();
function notFetched(what) {
  fetchFailures.add(what);
  const note = document.getElementById('fetch-note');
  note.textContent = `Could not fetch ${[...fetchFailures].join(', ')}: the network or the site is not there.`;
  note.hidden = false;
}

// The reader's loading screen comes with the site, as the payload behind the native reader's
// executable (a page has none); the reader finds it where its executable would be.
const PAYLOAD_FILE = 'klv5-loading.bin';
let payload = null;

function fetchPayload() {
  const url = new URL(PAYLOAD_FILE, import.meta.url);
  payload ??= fetch(url)
    .then((response) => {
      if (!response.ok) return null;
      keepForOffline([url]);
      return response.arrayBuffer().then((b) => new Uint8Array(b));
    })
    .catch(() => {
      notFetched('the loading screen');
      return null;
    });
  return payload;
}

// --- What the browser keeps: klv5.cfg and the saves, per issue -------------------------

function openStore() {
  return new Promise((resolve) => {
    if (!window.indexedDB) return resolve(null);
    const request = indexedDB.open('klv5', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('files');
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => resolve(null);
  });
}

function storeRequest(db, mode, work) {
  return new Promise((resolve) => {
    if (!db) return resolve(undefined);
    const tx = db.transaction('files', mode);
    const request = work(tx.objectStore('files'));
    tx.oncomplete = () => resolve(request ? request.result : undefined);
    tx.onerror = tx.onabort = () => resolve(undefined);
  });
}

async function keptFiles(db, issueKey) {
  const range = IDBKeyRange.bound(issueKey + '\u0000', issueKey + '\u0000\uffff');
  const keys = (await storeRequest(db, 'readonly', (s) => s.getAllKeys(range))) || [];
  const values = (await storeRequest(db, 'readonly', (s) => s.getAll(range))) || [];
  const files = {};
  keys.forEach((key, i) => { files[key.slice(issueKey.length + 1)] = values[i]; });
  return files;
}

function keepFile(db, issueKey, name, bytes) {
  return storeRequest(db, 'readwrite', (s) => s.put(bytes, issueKey + '\u0000' + name));
}

function offerDownload(name, bytes) {
  page.downloads.push({ name, bytes });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// --- Drawing ----------------------------------------------------------------------------

const frameCanvas = document.createElement('canvas');
const frameContext = frameCanvas.getContext('2d');
const prescaled = document.createElement('canvas');
const prescaledContext = prescaled.getContext('2d');
let frameDue = false;
let module = null;
let placement = null;

function drawFrame() {
  if (!page.lastFrame || !module) return;
  const { width, height, rgba } = page.lastFrame;
  const ratio = window.devicePixelRatio || 1;
  const outWidth = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const outHeight = Math.max(1, Math.round(canvas.clientHeight * ratio));
  if (canvas.width !== outWidth || canvas.height !== outHeight) {
    canvas.width = outWidth;
    canvas.height = outHeight;
  }
  if (frameCanvas.width !== width || frameCanvas.height !== height) {
    frameCanvas.width = width;
    frameCanvas.height = height;
  }
  frameContext.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), width, height), 0, 0);
  // The window's geometry: whole multiples with sharp pixels, the rest of the way smooth.
  const out = module._malloc(24);
  module._klv5_web_place(width, height, outWidth, outHeight, out);
  const [x, y, w, h, px, py] = Array.from(module.HEAP32.subarray(out >> 2, (out >> 2) + 6));
  module._free(out);
  placement = { x, y, w, h, ratio };
  if (prescaled.width !== width * px || prescaled.height !== height * py) {
    prescaled.width = width * px;
    prescaled.height = height * py;
  }
  prescaledContext.imageSmoothingEnabled = false;
  prescaledContext.drawImage(frameCanvas, 0, 0, prescaled.width, prescaled.height);
  context.fillStyle = '#000';
  context.fillRect(0, 0, outWidth, outHeight);
  context.imageSmoothingEnabled = prescaled.width !== w || prescaled.height !== h;
  context.imageSmoothingQuality = 'high';
  context.drawImage(prescaled, x, y, w, h);
  if (page.firstFrameAt === null) page.firstFrameAt = performance.now();
}

// A frame is drawn at the browser's next refresh after it came; with nothing new no refresh
// is asked for, so a page at rest costs nothing.
function frameCame() {
  if (frameDue) return;
  frameDue = true;
  requestAnimationFrame(() => {
    frameDue = false;
    drawFrame();
  });
}
new ResizeObserver(frameCame).observe(canvas);

// --- The music ----------------------------------------------------------------------------

let music = null;
let musicReady = null;

// --- What the backend asks of the page ----------------------------------------------------

// The run that the module's calls belong to.
let activeRun = null;

function pageHost() {
  return {
    present(rgba, width, height) {
      page.lastFrame = { width, height, rgba: rgba.slice() };
      ++page.presents;
      frameCame();
    },
    screenText(dump) {
      mirror.screenText(dump);
    },
    hostWrite(stream, bytes) {
      const text = new TextDecoder('latin1').decode(bytes).replace(/\r?\n$/, '');
      if (text) (stream === 2 ? console.warn : console.log)('klv5: ' + text);
    },
    ended(code) {
      page.exitCode = code;
      page.state = 'ended';
      if (activeRun) activeRun.ended(code);
    },
    snapshot(name, rgba, width, height, text) {
      page.snapshots[name] = { width, height, rgba, text };
      page.lastFrame = { width, height, rgba };
      frameCame();
    },
    audioStart(rate, channels, bits, amplification, surround) {
      if (!music) music = new Klv5Music();
      const player = music;
      musicReady = music.start({ rate, channels, bits, amplification, surround }).catch((e) => {
        console.warn('klv5: no music: ' + e);
        return false;
      }).then((ok) => {
        if (!ok && player.error) notFetched(`the music (${player.error})`);
        return ok;
      });
      return true;
    },
    audioLoad(bytes) {
      if (!musicReady) return false;
      const player = music;
      musicReady.then((ok) => ok && player.load(bytes));
      return true;
    },
    audioUnload() {
      // The player of this start, which a later audioStop may have let go of meanwhile.
      const player = music;
      if (musicReady) musicReady.then((ok) => ok && player.unload());
    },
    audioFramesPlayed() {
      return music ? music.framesPlayed() : 0;
    },
    holdFolder() {
      return activeRun?.holdFolder ? activeRun.holdFolder() : Promise.resolve();
    },
    releaseFolder() {
      activeRun?.releaseFolder?.();
    },
    audioStop() {
      if (music) music.stop();
      music = null;
      musicReady = null;
    },
  };
}

// --- A run ----------------------------------------------------------------------------------

let running = null;

function createModule() {
  return createKlv5({
    klv5Host: pageHost(),
    print: (line) => console.log('klv5: ' + line),
    printErr: (line) => console.warn('klv5: ' + line),
    // The reader itself failed (it ran out of memory, say): said on the page, not only in
    // the console.
    onAbort: (what) => {
      page.state = 'ended';
      showError(`The reader stopped: ${what}`);
      if (activeRun) activeRun.ended(null);
    },
  });
}

// The module is made, and the issue fetched, while the page waits for the click.
let preparedModule = null;

async function startRun(files, issueKey, script = null) {
  const db = scriptName ? null : await openStore();
  if (db) {
    // The visitor's own set-up and saves come back over the issue's.
    Object.assign(files, await keptFiles(db, issueKey));
  }
  let ended;
  const run = { done: new Promise((resolve) => { ended = resolve; }), ended: (code) => ended(code) };
  page.state = 'loading';
  page.exitCode = null;
  const known = new Set(Object.keys(files).map((n) => n.toLowerCase()));
  activeRun = run;
  try {
    module = await (preparedModule || createModule());
  } catch (e) {
    page.state = 'ended';
    showError(`The reader could not be loaded: ${e}`);
    return run;
  } finally {
    preparedModule = null;
  }
  const FS = module.FS;
  const loading = await fetchPayload();
  if (loading) FS.writeFile('/' + PAYLOAD_FILE, loading);
  FS.mkdir('/issue');
  for (const [name, bytes] of Object.entries(files)) FS.writeFile('/issue/' + name, bytes);
  // The reader names its files relative to the issue's folder, its current directory. Reading
  // a file closes it too, which comes back here: that second call is not a write.
  let reading = false;
  const kept = (path) => {
    if (reading) return;
    if (!path.startsWith('/')) path = FS.cwd().replace(/\/$/, '') + '/' + path;
    if (!path.startsWith('/issue/')) return;
    const name = path.slice('/issue/'.length);
    if (!KEPT_FILE.test(name)) return;
    let bytes;
    reading = true;
    try {
      bytes = FS.readFile(path);
    } catch {
      return;
    } finally {
      reading = false;
    }
    if (db) {
      const keeping = lock.run(() => keepFile(db, issueKey, name, bytes));
      writes.add(keeping);
      keeping.finally(() => writes.delete(keeping));
    }
    if (/^klvsave/i.test(name) && !known.has(name.toLowerCase())) offerDownload(name, bytes);
    known.add(name.toLowerCase());
  };
  // The other tabs on the issue: a tab claims a save's name, and keeps the file, under the
  // issue's lock; before it claims one, what the others saved comes into its folder.
  const lock = new IssueLock(issueKey);
  const writes = new Set();
  run.holdFolder = async () => {
    if (!db) return;
    await lock.hold();
    const stored = await keptFiles(db, issueKey);
    reading = true;
    try {
      for (const [name, bytes] of Object.entries(stored)) {
        if (!/^klvsave/i.test(name) || FS.analyzePath('/issue/' + name).exists) continue;
        FS.writeFile('/issue/' + name, bytes);
        known.add(name.toLowerCase());
      }
    } finally {
      reading = false;
    }
  };
  run.releaseFolder = () => {
    Promise.all(writes).then(() => lock.release());
  };
  FS.trackingDelegate.onCloseFile = kept;
  FS.trackingDelegate.onMovePath = (from, to) => kept(to);
  const args = ['--dir=/issue'];
  if (script) {
    FS.writeFile('/script.txt', script);
    args.push('--display=headless', '--script=/script.txt', '--dump-dir=/snapshots');
  }
  page.state = 'running';
  running = run;
  module.callMain(args);
  return run;
}

// --- Keys, mouse, touch ----------------------------------------------------------------

// The PC's keys by the names the key row gives them, for the mirror.
const KEY_NAMES = { Enter: 'Enter', NumpadEnter: 'Enter', Escape: 'Esc' };

function call(name, ...args) {
  if (!module || page.state !== 'running') return 0;
  if (name === 'klv5_web_key') mirror.keySent(KEY_NAMES[args[0]] || args[0]);
  else if (name === 'klv5_web_named_key') mirror.keySent(args[0]);
  else if (name === 'klv5_web_mouse_button' && args[1] === 1) mirror.keySent(args[0] === 0 ? 'click' : 'Esc');
  else if (name === 'klv5_web_text') mirror.keySent('text');
  return module.ccall(name, 'number', args.map((a) => (typeof a === 'string' ? 'string' : 'number')), args);
}

function toggleFullscreen() {
  const pc = document.getElementById('pc');
  if (document.fullscreenElement) document.exitFullscreen();
  else if (pc.requestFullscreen) pc.requestFullscreen().catch(() => {});
}

// The page's own controls keep their keys; elsewhere they go to the PC.
const PAGE_CONTROLS = 'button, input, select, textarea, a[href], summary';

window.addEventListener('keydown', (e) => {
  if (e.target instanceof Element && e.target.closest(PAGE_CONTROLS)) return;
  if (e.key === 'Enter' && e.altKey) {
    toggleFullscreen();
    e.preventDefault();
    return;
  }
  if (page.state === 'ended' && again && isAgainKey(e)) {
    e.preventDefault();
    readAgain();
    return;
  }
  if (page.state !== 'running') return;
  // The PC's program has no use for Tab: it moves the focus on to the page's controls, as
  // anywhere else on the web (Shift+Tab or a click brings it back).
  if (e.key === 'Tab' && !e.ctrlKey && !e.altKey && !e.metaKey) return;
  if (e.isComposing) return;
  const modifiers = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
                    (e.getModifierState && e.getModifierState('NumLock') ? 8 : 0);
  if (!e.ctrlKey && !e.altKey && !e.metaKey && [...e.key].length === 1) {
    call('klv5_web_text', e.key);
    e.preventDefault();
    return;
  }
  if (call('klv5_web_key', e.code, modifiers)) e.preventDefault();
});

canvas.addEventListener('mousemove', (e) => {
  if (!placement || e.movementY === 0) return;
  call('klv5_web_mouse_move', Math.round(e.movementY * placement.ratio), placement.h);
});
const BUTTONS = { 0: 0, 2: 1, 1: 2 };
for (const type of ['mousedown', 'mouseup']) {
  canvas.addEventListener(type, (e) => {
    if (e.button in BUTTONS) call('klv5_web_mouse_button', BUTTONS[e.button], type === 'mousedown' ? 1 : 0);
    canvas.focus();
  });
}
canvas.addEventListener('contextmenu', (e) => e.preventDefault());
let wheelRest = 0;
canvas.addEventListener('wheel', (e) => {
  e.preventDefault();
  // A notch of a wheel, or a trackpad's movement by as much.
  const step = e.deltaMode === 0 ? 100 : e.deltaMode === 1 ? 3 : 1;
  wheelRest -= e.deltaY;
  const notches = Math.trunc(wheelRest / step) || (e.deltaMode !== 0 ? -Math.sign(e.deltaY) : 0);
  if (notches) {
    wheelRest = e.deltaMode === 0 ? wheelRest - notches * step : 0;
    call('klv5_web_wheel', notches);
  }
}, { passive: false });

// A tap is Enter, a vertical swipe steps Up or Down (a key for each text row swept), a
// two-finger tap is Esc.
let touch = null;
canvas.addEventListener('touchstart', (e) => {
  e.preventDefault();
  if (!touch) touch = { y: e.touches[0].clientY, fingers: e.touches.length, at: performance.now(), stepped: 0 };
  touch.fingers = Math.max(touch.fingers, e.touches.length);
}, { passive: false });
canvas.addEventListener('touchmove', (e) => {
  e.preventDefault();
  if (!touch || touch.fingers !== 1 || !placement) return;
  const row = Math.max(8, placement.h / placement.ratio / 25);
  const steps = Math.trunc((touch.y - e.touches[0].clientY) / row);
  for (; touch.stepped < steps; ++touch.stepped) call('klv5_web_named_key', 'Down');
  for (; touch.stepped > steps; --touch.stepped) call('klv5_web_named_key', 'Up');
}, { passive: false });
canvas.addEventListener('touchend', (e) => {
  e.preventDefault();
  if (!touch || e.touches.length > 0) return;
  const quick = performance.now() - touch.at < 400;
  if (quick && touch.stepped === 0) call('klv5_web_named_key', touch.fingers >= 2 ? 'Esc' : 'Enter');
  touch = null;
}, { passive: false });

for (const button of document.querySelectorAll('#keys button')) {
  button.addEventListener('click', () => call('klv5_web_named_key', button.dataset.key));
}
document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
window.addEventListener('pagehide', () => call('klv5_web_close'));

// --- Starting ------------------------------------------------------------------------

const overlayNote = document.getElementById('overlay-note');

function showError(message) {
  again = null;
  overlay.classList.remove('ended');
  overlayNote.textContent = message;
  overlay.hidden = false;
}

// After a run that ended as the program ends: how to read the same issue again, else null.
let again = null;

function isAgainKey(e) {
  return !['Tab', 'Shift', 'Control', 'Alt', 'Meta', 'CapsLock', 'NumLock'].includes(e.key) && !e.repeat;
}

// A run that has ended by itself leaves its last screen on the canvas, with a word that the
// magazine has ended and a way to begin again: a key, a click or a tap.
function offerAgain(run, restart) {
  run.done.then((code) => {
    if (code === null || activeRun !== run || replacing) return;
    again = restart;
    preparedModule = createModule();
    startButton.textContent = 'Read it again';
    overlayNote.textContent = 'The magazine has ended. Press a key, click or tap to read it again.';
    overlay.classList.add('ended');
    overlay.hidden = false;
    startButton.focus();
  });
}

function readAgain() {
  const restart = again;
  if (!restart) return;
  again = null;
  Klv5Music.unlock();
  overlay.hidden = true;
  overlay.classList.remove('ended');
  canvas.focus();
  restart();
}

let preparedFiles = null;

// The saves and the set-up live in the browser's storage, which it may clear when short of
// space unless it promised to keep it: the page asks, and says so when it was refused.
async function keepStorage() {
  const kept = await askToKeepStorage();
  page.storageKept = kept;
  document.getElementById('storage-note').hidden = kept !== false;
}

async function startFromFolder() {
  let folder;
  try {
    folder = issueFolder();
  } catch (e) {
    showError(String(e.message));
    return;
  }
  const files = await (preparedFiles || fetchIssue(folder));
  preparedFiles = null;
  mirror.setEntries(params.get('issue') ? null : issueNotes.entries);
  let script = null;
  if (scriptName) {
    const scriptUrl = new URL(scriptName, folder);
    if (scriptUrl.origin !== location.origin) {
      showError(`the script ${scriptName} is not on this site`);
      return;
    }
    const response = await fetch(scriptUrl, { cache: 'no-cache' }).catch(() => null);
    if (!response || !response.ok) {
      showError(`the script ${scriptName} is not in the issue's folder`);
      return;
    }
    script = new Uint8Array(await response.arrayBuffer());
  }
  const run = await startRun(files, folder.href, script);
  if (!scriptName) offerAgain(run, startFromFolder);
}

// A run on the files is replacing the one that runs: that one's end offers nothing.
let replacing = false;

// Files the visitor picked or dropped: a new run on them, after the one that runs.
async function startFromDisk(fileList, note = '') {
  const given = {};
  for (const file of fileList) {
    const name = file.name.toLowerCase();
    if (ISSUE_FILES.includes(name)) given[name] = new Uint8Array(await file.arrayBuffer());
  }
  if (!given['klv5.dat']) {
    showError(`${note}Pick or drop klv5.dat (and klv5.s3m, klv5.cfg) of an issue, or the folder that holds them.`);
    return;
  }
  Klv5Music.unlock();
  again = null;
  overlay.hidden = true;
  overlay.classList.remove('ended');
  if (running && page.state === 'running') {
    replacing = true;
    call('klv5_web_close');
    await running.done;
    replacing = false;
  }
  mirror.setEntries(null);
  const dat = given['klv5.dat'];
  const key = `disk:${dat.length}:${Array.from(dat.subarray(0, 16)).join('.')}`;
  const runOn = async () => {
    const run = await startRun({ ...given }, key);
    offerAgain(run, runOn);
  };
  await runOn();
}

document.getElementById('pick').addEventListener('change', (e) => startFromDisk(e.target.files));
for (const target of [overlay, canvas]) {
  target.addEventListener('dragover', (e) => { e.preventDefault(); overlay.classList.add('dropping'); });
  target.addEventListener('dragleave', () => overlay.classList.remove('dropping'));
  target.addEventListener('drop', (e) => {
    e.preventDefault();
    overlay.classList.remove('dropping');
    droppedFiles(e.dataTransfer).then(({ files, note }) => startFromDisk(files, note));
  });
}

if (scriptName) {
  // A script runs at once on the virtual clock: nothing to click, nothing to hear.
  overlay.hidden = true;
  startFromFolder();
} else {
  startOffline();
  preparedModule = createModule();
  fetchPayload();
  try {
    preparedFiles = fetchIssue(issueFolder());
  } catch {
    preparedFiles = null;
  }
  startButton.addEventListener('click', () => {
    if (again) {
      readAgain();
      return;
    }
    // Browsers start sound only from a gesture: the audio is unlocked here, in the click.
    Klv5Music.unlock();
    overlay.hidden = true;
    canvas.tabIndex = 0;
    canvas.focus();
    startFromFolder();
    keepStorage();
  });
  // A click or tap anywhere on the ended magazine reads it again, as its button does.
  overlay.addEventListener('click', (e) => {
    if (again && e.target !== startButton) readAgain();
  });
  startButton.focus();
}
