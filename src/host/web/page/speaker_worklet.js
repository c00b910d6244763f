// The speaker's output in the browser's audio thread: blocks of 48,000 Hz samples that the
// page's speaker synthesiser made, played in order. A small store evens out the page's pace
// (one block per animation frame); when it runs dry the output is silent until it has filled
// again, and when it grows past its limit (the audio clock running slower than the page's) the
// oldest samples go, so that the sound stays within its latency of machine time.
class ZanflySpeaker extends AudioWorkletProcessor {
  // processorOptions.blocks, if given, are stored before the first quantum (for rendering a
  // known sequence offline).
  constructor(options) {
    super();
    this.blocks = [];       // Float32Arrays not yet played
    this.offset = 0;        // samples of blocks[0] already played
    this.stored = 0;        // samples waiting
    this.filling = true;    // waiting for the start level before playing
    this.startLevel = 1024; // 21 ms: one animation frame and its jitter
    this.limit = 4096;      // 85 ms
    this.played = 0;
    this.underruns = 0;
    this.dropped = 0;
    const given = options && options.processorOptions && options.processorOptions.blocks;
    for (const block of given || []) {
      this.blocks.push(block);
      this.stored += block.length;
    }
    this.port.onmessage = (event) => {
      const data = event.data;
      if (data instanceof Float32Array) {
        this.blocks.push(data);
        this.stored += data.length;
        if (this.stored > this.limit) this.drop(this.stored - this.startLevel);
      } else if (data === 'report') {
        this.port.postMessage({stored: this.stored, played: this.played,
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
