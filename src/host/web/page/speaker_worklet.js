// The speaker's output in the browser's audio thread: blocks of 48,000 Hz samples that the
// page's speaker synthesiser made, played in order. A small store evens out the page's pace
// (a block each time the machine sleeps, and whenever the store runs low and asks the page for
// what is due: the message is answered within a few milliseconds). The audio
// device's clock and the page's drift apart (by a thousandth in headless Chromium): while the
// store holds more than its high level one sample a quantum is left out, while it holds less than
// its low level one is played twice, so that the sound stays at its latency behind machine time
// without a jump. When the store runs dry the output is silent until it has filled again, and a
// store past its limit (a page that stalled) drops its oldest samples.
class ZanflySpeaker extends AudioWorkletProcessor {
  // processorOptions.blocks, if given, are stored before the first quantum, and
  // processorOptions.lowLevel/highLevel replace the drift levels (for rendering a known sequence
  // offline, where no clocks drift).
  constructor(options) {
    super();
    this.blocks = [];       // Float32Arrays not yet played
    this.offset = 0;        // samples of blocks[0] already played
    this.stored = 0;        // samples waiting
    this.filling = true;    // waiting for the start level before playing
    this.startLevel = 512;  // 11 ms
    this.askLevel = 768;    // 16 ms: below this the page is asked for what is due
    this.lowLevel = 256;    // 5 ms
    this.highLevel = 1152;  // 24 ms
    this.asked = false;
    this.limit = 4096;      // 85 ms
    this.adjusted = 0;      // samples left out (positive) or played twice (negative)
    this.played = 0;
    this.underruns = 0;
    this.dropped = 0;
    const given = (options && options.processorOptions) || {};
    if (given.lowLevel !== undefined) this.lowLevel = given.lowLevel;
    if (given.highLevel !== undefined) this.highLevel = given.highLevel;
    for (const block of given.blocks || []) {
      this.blocks.push(block);
      this.stored += block.length;
    }
    this.port.onmessage = (event) => {
      const data = event.data;
      if (data instanceof Float32Array) {
        this.asked = false;
        this.blocks.push(data);
        this.stored += data.length;
        if (this.stored > this.limit) this.drop(this.stored - this.startLevel);
      } else if (data === 'report') {
        this.port.postMessage({stored: this.stored, played: this.played, adjusted: this.adjusted,
                               underruns: this.underruns, dropped: this.dropped});
      }
    };
  }

  drop(count) {
    this.dropped += count;
    while (count > 0 && this.blocks.length > 0) {
      const left = this.blocks[0].length - this.offset;
      const take = Math.min(left, count);
      this.offset += take;
      this.stored -= take;
      count -= take;
      if (this.offset === this.blocks[0].length) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (this.filling && this.stored >= this.startLevel) this.filling = false;
    let i = 0;
    if (!this.filling && this.stored > this.highLevel) {
      this.drop(1);
      this.dropped -= 1;
      this.adjusted += 1;
    } else if (!this.filling && this.stored < this.lowLevel && this.stored > 0) {
      out[0] = this.blocks[0][this.offset];  // the next sample, played twice
      i = 1;
      this.adjusted -= 1;
    }
    while (!this.filling && i < out.length && this.blocks.length > 0) {
      const block = this.blocks[0];
      const take = Math.min(out.length - i, block.length - this.offset);
      out.set(block.subarray(this.offset, this.offset + take), i);
      i += take;
      this.offset += take;
      this.stored -= take;
      if (this.offset === block.length) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
    this.played += i;
    if (!this.asked && this.stored < this.askLevel) {
      this.asked = true;
      this.port.postMessage('due');
    }
    if (i < out.length) {
      out.fill(0, i);
      if (!this.filling) {
        this.underruns += 1;
        this.filling = true;
      }
    }
    return true;
  }
}

registerProcessor('zanfly-speaker', ZanflySpeaker);
