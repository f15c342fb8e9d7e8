// SPDX-License-Identifier: GPL-2.0-or-later
// The sound card in the browser's audio thread: the native reader's mixer (klv5-mixer.js, its
// WebAssembly handed over compiled, since a worklet fetches nothing) renders the module in the
// card's format, 8-bit or 16-bit, mono or stereo, at the card's rate; its samples leave as the
// card's DAC gives them, and only where the context runs at another rate are they resampled
// (linearly) to it.
//
// processorOptions: {wasm (a WebAssembly.Module), rate, channels, bits, amplification,
// surround}. Messages in: {load: ArrayBuffer} (a tracker file), {unload: true}. Messages out:
// {ready: true} once the mixer runs, {loaded: bool}, {error: text}.
import createKlv5Mixer from './klv5-mixer.js';

// The mixer's clock (libopenmpt seeds its random numbers from it) reads performance.now(),
// which the audio thread has not got: the thread's own clock stands in.
globalThis.performance ??= { now: () => currentTime * 1000 };
// Its seed comes from crypto.getRandomValues(), which the thread has not got either. Nothing
// the card plays depends on it (the mixer does not dither).
globalThis.crypto ??= {
  getRandomValues(array) {
    for (let i = 0; i < array.length; ++i) array[i] = Math.floor(Math.random() * 256);
    return array;
  },
};

class Klv5MixerProcessor extends AudioWorkletProcessor {
  constructor({ processorOptions: options }) {
    super();
    this.channels_ = options.channels;
    this.bits_ = options.bits;
    this.step_ = options.rate / sampleRate; // card frames per output frame
    this.mixer_ = null;
    this.waiting_ = [];
    // Resampling: the card's last frame, and where the next output frame lies past it.
    this.last_ = new Float32Array(options.channels);
    this.at_ = 0;
    this.samples_ = new Float32Array(0);
    this.port.onmessage = (e) => {
      if (!this.mixer_) this.waiting_.push(e.data);
      else {
        try {
          this.take_(e.data);
        } catch (error) {
          this.port.postMessage({ error: String(error) });
        }
      }
    };
    this.start_(options);
  }

  start_(options) {
    let made;
    try {
      made = createKlv5Mixer({
        // The worklet has no URL to resolve the file against; it is handed over compiled.
        locateFile: (name) => name,
        instantiateWasm: (imports, done) => {
          WebAssembly.instantiate(options.wasm, imports).then((instance) => done(instance));
          return {};
        },
      });
    } catch (e) {
      this.port.postMessage({ error: String(e) });
      return;
    }
    made.then((mixer) => {
      if (!mixer._klv5_mixer_open(options.rate, options.channels, options.bits, options.amplification, options.surround ? 1 : 0)) {
        throw new Error(`the mixer takes no card of ${options.rate} Hz, ${options.channels} channels, ${options.bits} bits`);
      }
      this.mixer_ = mixer;
      for (const message of this.waiting_.splice(0)) this.take_(message);
      this.port.postMessage({ ready: true });
    }).catch((e) => this.port.postMessage({ error: String(e) }));
  }

  take_(message) {
    const mixer = this.mixer_;
    if (message.load) {
      const bytes = new Uint8Array(message.load);
      mixer.HEAPU8.set(bytes, mixer._klv5_mixer_file(bytes.length));
      this.port.postMessage({ loaded: mixer._klv5_mixer_load() === 1 });
    } else if (message.unload) {
      mixer._klv5_mixer_unload();
    }
  }

  // `frames` of the card's frames as floats, interleaved, in this.samples_.
  render_(frames) {
    const mixer = this.mixer_;
    const count = frames * this.channels_;
    if (this.samples_.length < count) this.samples_ = new Float32Array(count);
    const at = mixer._klv5_mixer_render(frames);
    if (this.bits_ === 16) {
      const card = new Int16Array(mixer.HEAPU8.buffer, at, count);
      for (let i = 0; i < count; ++i) this.samples_[i] = card[i] / 32768;
    } else {
      const card = mixer.HEAPU8.subarray(at, at + count);
      for (let i = 0; i < count; ++i) this.samples_[i] = (card[i] - 128) / 128;
    }
    return this.samples_;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    if (!this.mixer_ || out.length === 0) return true;
    const frames = out[0].length;
    const channels = this.channels_;
    if (this.step_ === 1) {
      const samples = this.render_(frames);
      for (let c = 0; c < out.length; ++c) {
        const line = out[c];
        const from = c % channels;
        for (let i = 0; i < frames; ++i) line[i] = samples[i * channels + from];
      }
      return true;
    }
    // Another rate: each output frame lies between two of the card's, the last one kept.
    const needed = Math.floor(this.at_ + (frames - 1) * this.step_) + 1;
    const samples = this.render_(needed);
    const card = (k, c) => (k === 0 ? this.last_[c] : samples[(k - 1) * channels + c]);
    for (let c = 0; c < out.length; ++c) {
      const line = out[c];
      const from = c % channels;
      for (let i = 0; i < frames; ++i) {
        const x = this.at_ + i * this.step_;
        const k = Math.floor(x);
        const f = x - k;
        line[i] = card(k, from) * (1 - f) + card(k + 1, from) * f;
      }
    }
    for (let c = 0; c < channels; ++c) this.last_[c] = samples[(needed - 1) * channels + c];
    this.at_ = this.at_ + frames * this.step_ - needed;
    return true;
  }
}

registerProcessor('klv5-mixer', Klv5MixerProcessor);
