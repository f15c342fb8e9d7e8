// SPDX-License-Identifier: GPL-2.0-or-later
// The web edition's music: the native reader's mixer over libopenmpt, compiled to WebAssembly
// (klv5-mixer.js, klv5-mixer.wasm) and run in an audio worklet (klv5-mixer-worklet.js), in an
// AudioContext at the sound card's rate where the browser allows it. The worklet gives the
// card's own samples (8-bit or 16-bit, mono or stereo, the master gain and stereo separation
// applied by the mixer, as natively).
//
// The chain: worklet (the card's channels) -> analyser (level()) -> the speakers, which take
// a mono card on both sides.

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

// The mixer's WebAssembly, fetched and compiled once for every worklet of the page.
let mixerModule = null;
function compiledMixer() {
  mixerModule ??= fetch(new URL('klv5-mixer.wasm', import.meta.url))
    .then((response) => {
      if (!response.ok) throw new Error(`klv5-mixer.wasm: ${response.status}`);
      return response.arrayBuffer();
    })
    .then((bytes) => WebAssembly.compile(bytes))
    .catch((e) => {
      mixerModule = null;
      throw e;
    });
  return mixerModule;
}

// The worklet's module, added once to each context.
const worklets = new WeakMap();
function workletOf(context) {
  if (!worklets.has(context)) worklets.set(context, context.audioWorklet.addModule(new URL('klv5-mixer-worklet.js', import.meta.url)));
  return worklets.get(context);
}

export class Klv5Music {
  constructor() {
    this.context = null;
    this.output = null; // the node the music leaves by, before the analyser; a tap may connect to it
    this.rate_ = 0;
    this.node_ = null;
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

  // Opens the sound output in the card's format (rate, channels 1 or 2, bits 8 or 16) with
  // the mixer's settings (amplification: the kit's level, -1 for unity; surround); true once
  // the worklet runs. A load() while this runs is played once the worklet is ready.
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

  async open_(run, { rate, channels = 2, bits = 16, amplification = -1, surround = false }) {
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

    let node = null;
    const initialised = await (async () => {
      try {
        const [wasm] = await Promise.all([compiledMixer(), workletOf(context)]);
        if (overtaken(context)) return false;
        node = new AudioWorkletNode(context, 'klv5-mixer', {
          numberOfInputs: 0,
          numberOfOutputs: 1,
          outputChannelCount: [channels],
          processorOptions: { wasm, rate: this.rate_, channels, bits, amplification, surround },
        });
      } catch (e) {
        this.error = String(e);
        return false;
      }
      return new Promise((resolve) => {
        node.onprocessorerror = () => {
          this.error = 'the mixer failed';
          resolve(false);
        };
        node.port.onmessage = (e) => {
          if (e.data.ready) resolve(true);
          if (e.data.error) {
            this.error = `the mixer: ${e.data.error}`;
            resolve(false);
          }
        };
        setTimeout(() => resolve(false), WORKLET_TIMEOUT_MS);
      });
    })();
    if (overtaken(context)) {
      node?.disconnect();
      return false;
    }
    if (!initialised) {
      this.error ??= 'the worklet did not load';
      return false;
    }
    this.node_ = node;
    this.output = node;
    const last = node;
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
    this.node_.port.postMessage({ load: module }, [module]);
    this.loadedAt_ = this.context.currentTime;
  }

  // Silence: the module is dropped.
  unload() {
    this.pending_ = null;
    this.loadedAt_ = null;
    this.node_?.port.postMessage({ unload: true });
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
    this.node_?.disconnect();
    for (const node of this.nodes_) node.disconnect();
    if (this.context === unlockedContext) {
      unlockedUsers.delete(this);
      restUnlocked();
    } else if (this.context) {
      this.context.close().catch(() => {});
    }
    this.context = null;
    this.output = null;
    this.node_ = null;
    this.analyser_ = null;
    this.nodes_ = [];
    this.ready_ = false;
  }
}
