// SPDX-License-Identifier: GPL-2.0-or-later
// klv5-music.js in Chromium, on a page of its own (fixtures/music.html) beside the mixer's
// files and the sample issue's tracker module: sound while a module plays and silence after
// unload, the frames it counts, mono, surround and the amplification as the output shows
// them, a load that comes before the worklet is ready, and no sound before the visitor's
// click; and the card's samples, rendered offline, against the native reader's --audio-out
// WAV of the same card. The browser keeps its own autoplay policy, so every page is clicked first, as the
// web edition's overlay is.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import * as web from './harness.mjs';

web.prerequisites(['chromium', 'node_modules', 'site', 'issue', 'klvpack']);
const moduleFile = path.join(web.places.issueSources, 'music', 'klv5.s3m');
if (!fs.existsSync(moduleFile)) {
  console.log(`SKIP: no tracker module at ${moduleFile} (the native build makes it)`);
  process.exit(web.SKIP_CODE);
}

let site;
let server;
let browser;

before(async () => {
  site = web.tempDir('music-site');
  web.copyInto(
    site,
    path.join(web.places.web, 'klv5-music.js'),
    path.join(web.places.web, 'klv5-mixer-worklet.js'),
    ...['klv5-mixer.js', 'klv5-mixer.wasm'].map((f) => path.join(web.places.site, f)),
    path.join(web.places.fixtures, 'music.html'),
  );
  fs.copyFileSync(moduleFile, path.join(site, 'module.s3m'));
  server = await web.serve(site);
  browser = await web.launchBrowser({ autoplay: false });
});

after(async () => {
  await browser?.close();
  await server?.close();
  fs.rmSync(site, { recursive: true, force: true });
});

// The fixture page, clicked (the sound unlocked) unless told otherwise.
async function musicPage({ query = '', click = true } = {}) {
  const page = await web.openPage(browser, `${server.url}music.html${query}`);
  await web.waitInPage(page, 'the music page', () => window.musicReady === true);
  if (click) await page.click('#unlock');
  return page;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test('a module sounds while it plays, its frames count at the asked rate, and unload silences it', async () => {
  const page = await musicPage();
  try {
    const started = await web.inPage(page, async () => {
      window.music = new Klv5Music();
      const ok = await music.start({ rate: 22050, channels: 2, bits: 16 });
      return { ok, rate: music.context.sampleRate, framesBefore: music.framesPlayed(), loaded: music.load(await moduleBytes) };
    });
    assert.deepEqual(started, { ok: true, rate: 22050, framesBefore: 0, loaded: true }, web.logOf(page));
    await web.waitInPage(page, 'sound from the module', () => music.level() > 0.005, { timeout: web.PATIENCE });

    // Frames against the page's clock, over a second.
    const at = () => web.inPage(page, () => ({ frames: music.framesPlayed(), now: performance.now() }));
    const first = await at();
    await sleep(1000);
    const second = await at();
    const expected = ((second.now - first.now) / 1000) * 22050;
    const ratio = (second.frames - first.frames) / expected;
    assert.ok(ratio > 0.7 && ratio < 1.3, `${second.frames - first.frames} frames in ${second.now - first.now} ms at 22050 Hz`);
    assert.ok(await web.inPage(page, () => music.level() > 0.005), 'the music went silent while playing');

    // Unload: silence within the analyser's span, and no frames.
    await web.inPage(page, () => music.unload());
    assert.equal(await web.inPage(page, () => music.framesPlayed()), 0);
    await web.waitInPage(page, 'silence after the unload', () => music.level() === 0, { timeout: web.PATIENCE });
    assert.deepEqual(await web.inPage(page, () => ({ level: music.level(), frames: music.framesPlayed() })), { level: 0, frames: 0 });

    // A new load plays from the start again.
    assert.equal(await web.inPage(page, async () => music.load(await moduleBytes)), true);
    await web.waitInPage(page, 'sound after a new load', () => music.level() > 0.005, { timeout: web.PATIENCE });
    const frames = await web.inPage(page, () => music.framesPlayed());
    assert.ok(frames > 0 && frames < 22050 * 5, `${frames} frames since the new load`);

    // Stopped: silence, no frames, and a load is refused.
    assert.deepEqual(
      await web.inPage(page, async () => {
        music.stop();
        return { level: music.level(), frames: music.framesPlayed(), loaded: music.load(await moduleBytes) };
      }),
      { level: 0, frames: 0, loaded: false },
    );
  } finally {
    await page.close();
  }
});

// The left and right of the output, seen through a speakers up-mix (mono comes out as the same
// signal on both sides, as the speakers get it): the RMS of left minus right, and of left.
// The difference is formed in the audio graph, so that one analyser reads it whole.
async function stereoDifference(page, options) {
  return web.inPage(
    page,
    async (o) => {
      const music = new Klv5Music();
      if (!(await music.start({ rate: 44100, bits: 16, ...o }))) return null;
      music.load(await moduleBytes);
      const context = music.context;
      const up = context.createGain();
      up.channelCount = 2;
      up.channelCountMode = 'explicit';
      up.channelInterpretation = 'speakers';
      const split = context.createChannelSplitter(2);
      const minusRight = context.createGain();
      minusRight.gain.value = -1;
      const difference = context.createAnalyser();
      const left = context.createAnalyser();
      music.output.connect(up);
      up.connect(split);
      split.connect(difference, 0);
      split.connect(minusRight, 1);
      minusRight.connect(difference);
      split.connect(left, 0);
      const rms = (analyser) => {
        const samples = new Float32Array(analyser.fftSize);
        analyser.getFloatTimeDomainData(samples);
        return samples.reduce((sum, v) => sum + v * v, 0);
      };
      let differenceSum = 0;
      let leftSum = 0;
      // From the music's first sound on (a ceiling of a minute for a busy machine).
      for (const until = Date.now() + 60000; rms(left) === 0 && Date.now() < until; ) {
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      for (let i = 0; i < 8; ++i) {
        await new Promise((resolve) => setTimeout(resolve, 100));
        differenceSum += rms(difference);
        leftSum += rms(left);
      }
      music.stop();
      return { difference: Math.sqrt(differenceSum), signal: Math.sqrt(leftSum) };
    },
    options,
  );
}

describe('the output channels', () => {
  const cases = [
    { name: 'stereo has two different sides', options: { channels: 2 }, differ: true },
    { name: 'surround has two different sides', options: { channels: 2, surround: true }, differ: true },
    { name: 'mono is one channel, the same on both speakers', options: { channels: 1 }, differ: false },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const page = await musicPage();
      try {
        const r = await stereoDifference(page, c.options);
        assert.ok(r, `start failed${web.logOf(page)}`);
        assert.ok(r.signal > 0.5, `no sound: ${JSON.stringify(r)}`);
        const share = r.difference / r.signal;
        if (c.differ) assert.ok(share > 0.4, `sides differ by ${share} of the signal`);
        else assert.ok(share < 1e-6, `sides differ by ${share} of the signal`);
      } finally {
        await page.close();
      }
    });
  }
});

test('the amplification scales the output: level 32 is half of level 64', async () => {
  const page = await musicPage();
  try {
    // Two players side by side, started together, so both play the same part of the module.
    const levels = await web.inPage(page, async () => {
      const loud = new Klv5Music();
      const soft = new Klv5Music();
      const settings = { rate: 44100, channels: 2, bits: 16 };
      const ok = await Promise.all([loud.start({ ...settings, amplification: 64 }), soft.start({ ...settings, amplification: 32 })]);
      if (!ok.every(Boolean)) return null;
      const bytes = await moduleBytes;
      loud.load(bytes);
      soft.load(bytes);
      let sumLoud = 0;
      let sumSoft = 0;
      // From the first sound of both on (a ceiling of a minute for a busy machine).
      for (const until = Date.now() + 60000; (loud.level() === 0 || soft.level() === 0) && Date.now() < until; ) {
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      for (let i = 0; i < 10; ++i) {
        await new Promise((resolve) => setTimeout(resolve, 100));
        sumLoud += loud.level();
        sumSoft += soft.level();
      }
      loud.stop();
      soft.stop();
      return { sumLoud, sumSoft };
    });
    assert.ok(levels && levels.sumLoud > 0.05, `no sound: ${JSON.stringify(levels)}${web.logOf(page)}`);
    const ratio = levels.sumSoft / levels.sumLoud;
    assert.ok(Math.abs(ratio - 0.5) < 0.02, `level 32 gave ${ratio} of level 64`);
  } finally {
    await page.close();
  }
});

test('a load while start() still runs is played once the worklet is ready', async () => {
  const page = await musicPage();
  try {
    const r = await web.inPage(page, async () => {
      window.music = new Klv5Music();
      const starting = music.start({ rate: 44100, channels: 2, bits: 16 });
      const loaded = music.load(await moduleBytes);
      return { loaded, started: await starting };
    });
    assert.deepEqual(r, { loaded: true, started: true }, web.logOf(page));
    await web.waitInPage(page, 'sound from the early load', () => music.level() > 0.005, { timeout: web.PATIENCE });
    await web.inPage(page, () => music.stop());
  } finally {
    await page.close();
  }
});

test('before the click the music is silent; unlock() in the click lets it sound', async () => {
  // The page starts a player as it loads, before anyone clicks.
  const page = await musicPage({ query: '?autostart', click: false });
  try {
    assert.equal(await web.inPage(page, () => window.autoStarted), true, web.logOf(page));
    // Silent now, and at every moment before: an audio context's clock stands at 0 until it
    // has run.
    assert.deepEqual(
      await web.inPage(page, () => ({ state: autoMusic.context.state, level: autoMusic.level(), time: autoMusic.context.currentTime })),
      { state: 'suspended', level: 0, time: 0 },
    );
    await page.click('#unlock');
    await web.waitInPage(page, 'sound after the click', () => autoMusic.level() > 0.005, { timeout: web.PATIENCE });
    assert.equal(await web.inPage(page, () => autoMusic.context.state), 'running');
  } finally {
    await page.close();
  }
});

// --- The card's samples against the native reader's ----------------------------------------

// klv5.cfg of a Sound Blaster 16 at port 220h, IRQ 5, DMA 1, in the given rate and mode.
function soundBlasterConfig(rate, mode) {
  const bytes = Buffer.alloc(14);
  [3, 5, 0x220, 5, 1, rate, mode].forEach((v, i) => bytes.writeUInt16LE(v & 0xffff, i * 2));
  return bytes;
}

// The samples of a WAV file as floats ((b - 128) / 128 for 8-bit, s / 32768 for 16-bit),
// one array a channel, with its format.
function wavChannels(file) {
  const wav = fs.readFileSync(file);
  assert.equal(wav.toString('latin1', 0, 4), 'RIFF');
  let at = 12;
  let format = null;
  for (;;) {
    const id = wav.toString('latin1', at, at + 4);
    const size = wav.readUInt32LE(at + 4);
    if (id === 'fmt ') format = { channels: wav.readUInt16LE(at + 10), rate: wav.readUInt32LE(at + 12), bits: wav.readUInt16LE(at + 22) };
    if (id === 'data') {
      const data = wav.subarray(at + 8, at + 8 + size);
      const bytes = format.bits / 8;
      const frames = Math.floor(data.length / (bytes * format.channels));
      const channels = Array.from({ length: format.channels }, () => new Float32Array(frames));
      for (let i = 0; i < frames; ++i) {
        for (let c = 0; c < format.channels; ++c) {
          const o = (i * format.channels + c) * bytes;
          channels[c][i] = format.bits === 8 ? (data[o] - 128) / 128 : data.readInt16LE(o) / 32768;
        }
      }
      return { ...format, channels };
    }
    at += 8 + size + (size & 1);
  }
}

// From the first sample that is not silence on.
const fromFirstSound = (channels) => {
  let first = channels[0].length;
  for (const line of channels) first = Math.min(first, line.findIndex((v) => v !== 0) >>> 0);
  return channels.map((line) => line.subarray(first));
};

function correlation(a, b) {
  const n = Math.min(a.length, b.length);
  let sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (let i = 0; i < n; ++i) {
    sa += a[i];
    sb += b[i];
    saa += a[i] * a[i];
    sbb += b[i] * b[i];
    sab += a[i] * b[i];
  }
  const cov = sab - (sa * sb) / n;
  return cov / Math.sqrt((saa - (sa * sa) / n) * (sbb - (sb * sb) / n));
}

describe("the card's samples equal the native reader's --audio-out WAV", () => {
  let work;
  let tracker;

  before(() => {
    work = web.tempDir('music-native');
    // The tracker file the reader hands the mixer: the module image exported as it does.
    const r = spawnSync(web.places.klvpack, ['module', 'export', path.join(web.places.issue, 'klv5.s3m'), path.join(work, 'tracker.s3m')], { encoding: 'utf8' });
    assert.equal(r.status, 0, r.stdout + r.stderr);
    tracker = fs.readFileSync(path.join(work, 'tracker.s3m'));
    fs.copyFileSync(path.join(work, 'tracker.s3m'), path.join(site, 'tracker.s3m'));
  });

  after(() => {
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  // Each mixing rate the set-up offers, for an 8-bit mono and a 16-bit stereo card.
  const cards = [8000, 11025, 16000, 22050, 32000, 38000, 44100].flatMap((rate) => [
    { name: `8-bit mono at ${rate} Hz`, rate, mode: 5, channels: 1, bits: 8 },
    { name: `16-bit stereo at ${rate} Hz`, rate, mode: 10, channels: 2, bits: 16 },
  ]);
  for (const card of cards) {
    test(card.name, async (t) => {
      const dir = web.copyInto(path.join(work, card.name.replace(/\W+/g, '-')), path.join(web.places.issue, 'klv5.dat'), path.join(web.places.issue, 'klv5.s3m'));
      fs.writeFileSync(path.join(dir, 'klv5.cfg'), soundBlasterConfig(card.rate, card.mode));
      const wavFile = path.join(dir, 'out.wav');
      const run = web.runNative({ issueDir: dir, script: 'wait 9\n', dumpDir: path.join(dir, 'dump'), args: [`--audio-out=${wavFile}`] });
      assert.ok(fs.existsSync(wavFile), run.out + run.err);
      const native = wavChannels(wavFile);
      assert.deepEqual([native.rate, native.channels.length, native.bits], [card.rate, card.channels, card.bits]);

      const page = await musicPage({ click: false });
      try {
        const seconds = 3;
        const rendered = await web.inPage(page, async (c, length) => {
          const context = new OfflineAudioContext({ numberOfChannels: c.channels, length, sampleRate: c.rate });
          await context.audioWorklet.addModule('klv5-mixer-worklet.js');
          const wasm = await WebAssembly.compile(await (await fetch('klv5-mixer.wasm')).arrayBuffer());
          const node = new AudioWorkletNode(context, 'klv5-mixer', {
            numberOfInputs: 0,
            outputChannelCount: [c.channels],
            processorOptions: { wasm, rate: c.rate, channels: c.channels, bits: c.bits, amplification: -1, surround: false },
          });
          node.connect(context.destination);
          const loaded = new Promise((resolve) => {
            node.port.onmessage = (e) => {
              if ('loaded' in e.data || e.data.error) resolve(e.data);
            };
          });
          node.port.postMessage({ load: await (await fetch('tracker.s3m')).arrayBuffer() });
          // The rendering waits at its first quanta for the mixer to take the module.
          let answer = null;
          context.suspend(256 / c.rate).then(async () => {
            answer = await loaded;
            context.resume();
          });
          const buffer = await context.startRendering();
          return { answer, channels: Array.from({ length: c.channels }, (_, i) => Array.from(buffer.getChannelData(i))) };
        }, card, card.rate * seconds);
        assert.deepEqual(rendered.answer, { loaded: true });
        const ours = fromFirstSound(rendered.channels.map((line) => Float32Array.from(line)));
        const theirs = fromFirstSound(native.channels);
        const span = card.rate * 2;
        assert.ok(ours[0].length >= span && theirs[0].length >= span, `${ours[0].length} and ${theirs[0].length} frames of sound`);
        for (let c = 0; c < card.channels; ++c) {
          const r = correlation(ours[c].subarray(0, span), theirs[c].subarray(0, span));
          assert.ok(r >= 0.999, `channel ${c}: r = ${r}`);
          t.diagnostic(`channel ${c}: r = ${r.toFixed(6)} over ${span} frames`);
        }
      } finally {
        await page.close();
      }
    });
  }
});
