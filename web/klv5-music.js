// SPDX-License-Identifier: GPL-2.0-or-later
// The web edition's music: a tracker module played by chiptune3's AudioWorklet (libopenmpt),
// in an AudioContext at the sound card's rate where the browser allows it.
//
// The chain: worklet (stereo float) -> gain (the master gain) -> [mono: a one-channel
// downmix] -> analyser (level()) -> the speakers. chiptune3's files (chiptune3.js,
// chiptune3.worklet.js, libopenmpt.worklet.js) lie next to this file: chiptune3.js loads its
// worklet from beside itself.
import { ChiptuneJsPlayer } from './chiptune3.js';

// How long start() waits for the worklet to load, and for a new context to run.
const WORKLET_TIMEOUT_MS = 15000;
const RESUME_WAIT_MS = 300;
// The span level() measures.
const LEVEL_SECONDS = 0.1;

// The context created in the visitor's click, kept for a later start at its rate; it rests
// (suspended) while no player uses it.
let unlockedContext = null;
const unlockedUsers = new Set();

function restUnlocked() {
  if (unlockedUsers.size === 0 && isOpen(unlockedContext)) unlockedContext.suspend().catch(() => {});
}
// Players whose context waits for the visitor's click to sound.
const waiting = new Set();

function newContext(rate) {
  if (rate) {
    try {
      return new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
    } catch (e) {
      // This browser runs no context at that rate: it runs one at its own.
    }
  }
  return new AudioContext({ latencyHint: 'interactive' });
}

function isOpen(context) {
  return context !== null && context.state !== 'closed';
}

// Resolves once the context runs, or after ms (it may still be suspended then).
function resumeWithin(context, ms) {
  if (context.state === 'running') return Promise.resolve();
  return Promise.race([context.resume().catch(() => {}), new Promise((done) => setTimeout(done, ms))]);
}

// libopenmpt's render.mastergain.millibel as a linear factor.
export function millibelGain(millibel) {
  return Math.pow(10, (millibel || 0) / 2000);
}

export class Klv5Music {
  constructor() {
    this.context = null;
    this.output = null; // the node the music leaves by, before the analyser; a tap may connect to it
    this.rate_ = 0;
    this.player_ = null;
    this.analyser_ = null;
    this.samples_ = null;
    this.nodes_ = [];
    this.run_ = 0; // counts the starts: a start that a later one overtook gives up
    this.starting_ = false; // start() runs: a load waits for it
    this.ready_ = false;
    this.pending_ = null; // the module that came before the worklet was ready
    this.loadedAt_ = null; // the context's time when the module started; null when none plays
    this.error = null; // what went wrong last, for the console
  }

  // Called synchronously inside a click (or key) handler: a context created and resumed there
  // may sound, and so may the contexts created after it. Players started before the click
  // sound from then on. rate, when given, is the rate that context is made at.
  static unlock(rate) {
    try {
      if (!isOpen(unlockedContext)) unlockedContext = newContext(rate);
      unlockedContext.resume().catch(() => {});
    } catch (e) {
      unlockedContext = null;
    }
    for (const music of waiting) music.context?.resume().catch(() => {});
  }

  // Opens the sound output; true once the worklet is loaded. channels 1 plays one channel,
  // mixed down from the module's stereo; millibel is the master gain, separation the stereo
  // separation in percent. bits is the card's sample size: the browser mixes in float, so it
  // changes nothing here. A load() while this runs is played once the worklet is ready.
  async start(options = {}) {
    this.stop();
    const run = ++this.run_;
    this.starting_ = true;
    const ok = await this.open_(run, options);
    if (run === this.run_) {
      this.starting_ = false;
      if (!ok) this.close_();
    }
    return ok;
  }

  async open_(run, { rate, channels = 2, millibel = 0, separation = 100 }) {
    const overtaken = (context) => {
      if (run === this.run_) return false;
      if (context !== unlockedContext) context.close().catch(() => {});
      else if (this.context !== context) {
        unlockedUsers.delete(this);
        restUnlocked();
      }
      return true;
    };
    let context;
    try {
      if (isOpen(unlockedContext) && (!rate || unlockedContext.sampleRate === rate)) {
        context = unlockedContext;
      } else {
        context = newContext(rate);
        await resumeWithin(context, RESUME_WAIT_MS);
        if (context.state !== 'running' && isOpen(unlockedContext)) {
          await resumeWithin(unlockedContext, RESUME_WAIT_MS);
          if (unlockedContext.state === 'running') {
            // Only the context of the click may sound: the music plays at its rate.
            context.close().catch(() => {});
            context = unlockedContext;
          }
        }
      }
    } catch (e) {
      this.error = String(e);
      return false;
    }
    if (context === unlockedContext) {
      unlockedUsers.add(this);
      context.resume().catch(() => {});
    } else {
      restUnlocked();
    }
    if (overtaken(context)) return false;
    this.context = context;
    this.rate_ = rate > 0 ? rate : context.sampleRate;
    if (context.state !== 'running') {
      waiting.add(this);
      context.addEventListener('statechange', () => {
        if (context.state === 'running') waiting.delete(this);
      });
    }

    let player = null;
    const initialised = await new Promise((resolve) => {
      try {
        player = new ChiptuneJsPlayer({ context, repeatCount: -1, stereoSeparation: separation, interpolationFilter: 0 });
      } catch (e) {
        this.error = String(e);
        resolve(false);
        return;
      }
      player.onInitialized(() => resolve(true));
      player.onError((e) => {
        this.error = `chiptune3: ${e && e.type}`;
      });
      setTimeout(() => resolve(false), WORKLET_TIMEOUT_MS);
    });
    if (overtaken(context)) return false;
    if (!initialised) {
      this.error ??= 'the worklet did not load';
      return false;
    }
    this.player_ = player;
    // chiptune3's worklet takes no master gain: it is applied to its float output here.
    player.gain.gain.value = millibelGain(millibel);
    let last = player.gain;
    if (channels === 1) {
      const mono = context.createGain();
      mono.channelCount = 1;
      mono.channelCountMode = 'explicit';
      mono.channelInterpretation = 'speakers';
      last.connect(mono);
      this.nodes_.push(mono);
      last = mono;
    }
    this.output = last;
    const analyser = context.createAnalyser();
    let size = 32;
    while (size < 32768 && size < LEVEL_SECONDS * context.sampleRate) size *= 2;
    analyser.fftSize = size;
    this.samples_ = new Float32Array(size);
    last.connect(analyser);
    analyser.connect(context.destination);
    this.analyser_ = analyser;
    this.nodes_.push(analyser);
    this.ready_ = true;
    if (this.pending_) {
      const module = this.pending_;
      this.pending_ = null;
      this.play_(module);
    }
    return true;
  }

  // Plays the module (the bytes are copied) from its start, looping for ever.
  load(bytes) {
    if (!(this.ready_ || this.starting_) || !bytes || bytes.length === 0) return false;
    const module = new Uint8Array(bytes).buffer;
    if (this.ready_) this.play_(module);
    else this.pending_ = module;
    return true;
  }

  play_(module) {
    this.player_.play(module);
    this.loadedAt_ = this.context.currentTime;
  }

  // Silence: the module is dropped.
  unload() {
    this.pending_ = null;
    this.loadedAt_ = null;
    this.player_?.stop();
  }

  // Frames played since the load, counted at the rate start() was asked for.
  framesPlayed() {
    if (this.loadedAt_ === null || !this.context) return 0;
    return Math.max(0, Math.floor((this.context.currentTime - this.loadedAt_) * this.rate_));
  }

  // RMS (0..1) of the output over the last ~100 ms.
  level() {
    if (!this.analyser_) return 0;
    this.analyser_.getFloatTimeDomainData(this.samples_);
    let sum = 0;
    for (const v of this.samples_) sum += v * v;
    return Math.min(1, Math.sqrt(sum / this.samples_.length));
  }

  // Closes the output. The context of the click stays open for a later start.
  stop() {
    ++this.run_;
    this.starting_ = false;
    this.close_();
  }

  close_() {
    this.unload();
    waiting.delete(this);
    if (this.player_) {
      this.player_.processNode?.disconnect();
      this.player_.gain.disconnect();
    }
    for (const node of this.nodes_) node.disconnect();
    if (this.context === unlockedContext) {
      unlockedUsers.delete(this);
      restUnlocked();
    } else if (this.context) {
      this.context.close().catch(() => {});
    }
    this.context = null;
    this.output = null;
    this.player_ = null;
    this.analyser_ = null;
    this.nodes_ = [];
    this.ready_ = false;
  }
}
