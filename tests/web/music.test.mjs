// SPDX-License-Identifier: GPL-2.0-or-later
// klv5-music.js in Chromium, on a page of its own (fixtures/music.html) beside chiptune3's
// files and the sample issue's tracker module: sound while a module plays and silence after
// unload, the frames it counts, mono, stereo separation and master gain as the output shows
// them, a load that comes before the worklet is ready, and no sound before the visitor's
// click. The browser keeps its own autoplay policy, so every page is clicked first, as the
// web edition's overlay is.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import * as web from './harness.mjs';

web.prerequisites(['chromium', 'node_modules']);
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
  const chiptune = path.join(web.places.web, 'node_modules', 'chiptune3');
  web.copyInto(
    site,
    path.join(web.places.web, 'klv5-music.js'),
    ...['chiptune3.js', 'chiptune3.worklet.js', 'libopenmpt.worklet.js'].map((f) => path.join(chiptune, f)),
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
      const ok = await music.start({ rate: 22050, channels: 2, bits: 16, millibel: 0, separation: 100 });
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
      if (!(await music.start({ rate: 44100, bits: 16, millibel: 0, ...o }))) return null;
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
    { name: 'stereo at 100 % separation has two different sides', options: { channels: 2, separation: 100 }, differ: true },
    { name: 'stereo at 0 % separation has the same on both sides', options: { channels: 2, separation: 0 }, differ: false },
    { name: 'mono is one channel, the same on both speakers', options: { channels: 1, separation: 100 }, differ: false },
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

test('the master gain in millibel scales the output: -600 mB is half of 0 mB', async () => {
  const page = await musicPage();
  try {
    // Two players side by side, started together, so both play the same part of the module.
    const levels = await web.inPage(page, async () => {
      const loud = new Klv5Music();
      const soft = new Klv5Music();
      const settings = { rate: 44100, channels: 2, bits: 16, separation: 100 };
      const ok = await Promise.all([loud.start({ ...settings, millibel: 0 }), soft.start({ ...settings, millibel: -600 })]);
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
    assert.ok(Math.abs(ratio - 10 ** (-600 / 2000)) < 0.02, `-600 mB gave ${ratio} of 0 mB`);
  } finally {
    await page.close();
  }
});

test('a load while start() still runs is played once the worklet is ready', async () => {
  const page = await musicPage();
  try {
    const r = await web.inPage(page, async () => {
      window.music = new Klv5Music();
      const starting = music.start({ rate: 44100, channels: 2, bits: 16, millibel: 0, separation: 100 });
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
