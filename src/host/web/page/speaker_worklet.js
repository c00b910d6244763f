// The speaker in the browser's audio thread. The speaker synthesiser runs here, as a small
// WebAssembly module of its own built from the native synthesiser's sources; the page posts it
// the tone output's forecast (each queued tone's start, end and divisor, each switch-off, in
// machine time) as soon as the program queues the tones, up to 32 tones (1.8 s) ahead, so that a
// busy page thread cannot starve the sound. Each render quantum is the synthesiser's samples for
// the machine time of its frames: the page's machine time runs on this context's clock, and
// `origin` is the context frame that renders machine time 0's sample, a fixed margin after that
// moment, so that changes made just now still come in time. No clocks drift apart: there is only
// the one.
class ZanflySpeaker extends AudioWorkletProcessor {
  // processorOptions.synthesiser: the synthesiser module's bytes; .origin and .events, if given,
  // are taken before the first quantum (for rendering a known sequence offline).
  constructor(options) {
    super();
    const given = (options && options.processorOptions) || {};
    const module = new WebAssembly.Module(given.synthesiser);
    const imports = {wasi_snapshot_preview1: {proc_exit: function () {}}};
    this.synthesiser = new WebAssembly.Instance(module, imports).exports;
    if (this.synthesiser._initialize) this.synthesiser._initialize();
    this.origin = null;  // the context frame of machine time 0's sample; none between runs
    this.samples = null;  // the view of the module's rendered samples
    this.played = 0;     // samples rendered for runs
    this.late = 0;       // changes that came after the samples of their time were rendered
    this.lateMs = 0;     // the latest of them, in milliseconds
    this.take(given);
    this.port.onmessage = (event) => this.take(event.data);
  }

  // {origin}: a new run (or the sound of a run starting): machine time 0's sample plays at
  // context frame `origin`. {events}: the forecast's messages, four numbers each (1, start, end,
  // divisor: a tone; 2, at, at, 0: a switch-off), machine times in timer counts.
  // {report: true}: the worklet's counts go back to the page.
  take(data) {
    if (data.origin !== undefined) {
      this.synthesiser.zanfly_speaker_reset();
      this.origin = data.origin;
    }
    const events = data.events;
    if (events) {
      const renderedCounts = this.origin === null ? 0
          : Math.max(0, currentFrame - this.origin) * 1193182 / sampleRate;
      for (let i = 0; i + 3 < events.length; i += 4) {
        const start = events[i + 1];
        if (start < renderedCounts) {
          this.late += 1;
          this.lateMs = Math.max(this.lateMs, (renderedCounts - start) / 1193.182);
        }
        if (events[i] === 1) {
          this.synthesiser.zanfly_speaker_tone(start, events[i + 2], events[i + 3]);
        } else if (events[i] === 2) {
          this.synthesiser.zanfly_speaker_stop(start);
        }
      }
    }
    if (data.report) {
      this.port.postMessage({played: this.played, late: this.late, lateMs: this.lateMs,
                             lost: this.synthesiser.zanfly_speaker_lost()});
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (this.origin === null) return true;  // the output is silent already
    const at = this.synthesiser.zanfly_speaker_render(currentFrame - this.origin, out.length);
    // One view of the module's samples for every quantum: the audio thread makes no garbage
    // (the module's memory never grows, and the samples' place never moves).
    if (!this.samples || this.samples.byteOffset !== at || this.samples.length !== out.length ||
        this.samples.buffer !== this.synthesiser.memory.buffer) {
      this.samples = new Float32Array(this.synthesiser.memory.buffer, at, out.length);
    }
    out.set(this.samples);
    this.played += out.length;
    return true;
  }
}

registerProcessor('zanfly-speaker', ZanflySpeaker);
