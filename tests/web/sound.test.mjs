// The page's sound as heard through a real sound server, in Chromium and Firefox, with every
// core busy and the page's own thread stalled again and again: PulseAudio with a null sink (started here, on a private socket), its monitor
// recorded while the page plays 8 s of the alarm, set beside the native --fast --record WAV of
// the same key times. After aligning the two on their content, every 20 ms window must match:
// no underrun, no gap, the same pitches at the same loudness.
//   ZANFLY_PAGE    the page with its test hooks (default: build-web/web-test/zanfly.html)
//   ZANFLY_NATIVE  the native program (default: build/zanfly)
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync, spawn} from 'node:child_process';
import {existsSync, mkdtempSync, rmSync} from 'node:fs';
import {cpus, setPriority, tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {launchChromium, launchFirefox, openPage, waitInPage} from './browser.mjs';
import {readWav} from './media.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const pagePath = process.env.ZANFLY_PAGE || join(root, 'build-web/web-test/zanfly.html');
const nativePath = process.env.ZANFLY_NATIVE || join(root, 'build/zanfly');
const pageUrl = pathToFileURL(pagePath).href + '#test,lean';
const rate = 48000;
const window20ms = rate / 50;
const playedSeconds = 8;

const haveServer = existsSync('/usr/bin/pulseaudio') && existsSync('/usr/bin/parec');
let dir;
let server;
let native;
let env;

function waitForSocket(path, ms) {
  const until = Date.now() + ms;
  return new Promise((done, fail) => {
    (function look() {
      if (existsSync(path)) done();
      else if (Date.now() > until) fail(new Error('the sound server did not start'));
      else setTimeout(look, 20);
    })();
  });
}

before(async () => {
  if (!haveServer) return;
  dir = mkdtempSync(join(tmpdir(), 'zanfly-sound-'));
  const socket = join(dir, 'pulse.socket');
  server = spawn('/usr/bin/pulseaudio', [
    '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
    '-L', 'module-null-sink sink_name=zanfly rate=48000',
    '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`],
    {env: {...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: dir},
     stdio: 'ignore'});
  await waitForSocket(socket, 10000);
  env = {...process.env, PULSE_SERVER: 'unix:' + socket};
  // The alarm's first 8 s and more: no key before 20 s.
  execFileSync(nativePath, ['--display', 'headless', '--fast', '--keys', '20:a,21:Enter',
                            '--record', join(dir, 'recording')]);
  native = Float32Array.from(readWav(join(dir, 'recording', 'audio.wav')), (v) => v / 32768);
});

after(() => {
  if (server) server.kill('SIGTERM');
  if (dir) rmSync(dir, {recursive: true, force: true});
});

// Every core busy with a loop of its own, for as long as the returned function is not called.
// The loops run at the lowest priority, as background work does: they take every idle moment,
// yet leave the browser's audio thread its turn (which no page can do without), so what is
// tested is the page, not the machine's scheduler.
function busyCores() {
  const loops = cpus().map(() => spawn(process.execPath, ['-e', 'for (;;) {}'], {stdio: 'ignore'}));
  for (const loop of loops) {
    try {
      setPriority(loop.pid, 19);
    } catch {
      // the loop has ended already
    }
  }
  return () => { for (const loop of loops) loop.kill('SIGKILL'); };
}

// The page's own thread stalled for 150 ms every 400 ms (a busy page: layout, a slow script),
// for as long as the returned function is not called. The sound must not notice.
function stallPage(page) {
  let stalling = true;
  const done = (async () => {
    while (stalling) {
      await page.evaluate(() => {
        const until = performance.now() + 150;
        while (performance.now() < until) {
          // busy
        }
      }).catch(() => {});
      await new Promise((next) => setTimeout(next, 250));
    }
  })();
  return async () => {
    stalling = false;
    await done;
  };
}

// The sink's monitor, recorded from now on, as 48,000 Hz mono float samples.
function recordMonitor() {
  const chunks = [];
  const recorder = spawn('/usr/bin/parec', ['-d', 'zanfly.monitor', '--rate=48000',
                                            '--channels=1', '--format=s16le', '--latency-msec=20'],
                         {env, stdio: ['ignore', 'pipe', 'ignore']});
  recorder.stdout.on('data', (chunk) => chunks.push(chunk));
  return async () => {
    const ended = new Promise((done) => recorder.on('close', done));
    recorder.kill('SIGINT');
    await ended;
    const bytes = Buffer.concat(chunks);
    const samples = new Float32Array(bytes.length >> 1);
    for (let i = 0; i < samples.length; ++i) samples[i] = bytes.readInt16LE(2 * i) / 32768;
    return samples;
  };
}

function firstLoud(samples, from = 0) {
  for (let i = from; i < samples.length; ++i) if (Math.abs(samples[i]) > 0.1) return i;
  return -1;
}

// The lag (samples of `heard` ahead of `reference`) near `guess` at which the stretch of
// `length` samples from `at` in the reference correlates best.
function bestLag(reference, heard, at, length, guess, reach) {
  let best = guess, bestScore = -Infinity;
  for (let lag = guess - reach; lag <= guess + reach; ++lag) {
    let score = 0;
    for (let i = at; i < at + length; ++i) score += reference[i] * (heard[i + lag] || 0);
    if (score > bestScore) { bestScore = score; best = lag; }
  }
  return best;
}

function correlation(a, b) {
  let ab = 0, aa = 0, bb = 0;
  for (let i = 0; i < a.length; ++i) { ab += a[i] * b[i]; aa += a[i] * a[i]; bb += b[i] * b[i]; }
  return {r: aa > 0 && bb > 0 ? ab / Math.sqrt(aa * bb) : (aa === bb ? 1 : 0),
          gain: aa > 0 ? Math.sqrt(bb / aa) : 0};
}

// The windows of the heard sound that do not match the native one, after one alignment.
function mismatches(heard) {
  const nativeStart = firstLoud(native);
  const heardStart = firstLoud(heard);
  assert.ok(nativeStart >= 0 && heardStart >= 0, 'both hold sound');
  const lag = bestLag(native, heard, nativeStart, rate, heardStart - nativeStart, 200);
  const windows = playedSeconds * 50;
  assert.ok(nativeStart + lag + windows * window20ms <= heard.length,
            `the recording holds ${playedSeconds} s of the alarm`);
  const whole = correlation(native.subarray(nativeStart, nativeStart + windows * window20ms),
                            heard.subarray(nativeStart + lag,
                                           nativeStart + lag + windows * window20ms));
  const bad = [];
  for (let w = 0; w < windows; ++w) {
    const at = nativeStart + w * window20ms;
    let best = {r: -1, gain: 0};
    // A tone period is not a whole number of samples: the page's tones may sit up to a sample
    // off the native grid.
    for (let shift = -2; shift <= 2; ++shift) {
      const c = correlation(native.subarray(at, at + window20ms),
                            heard.subarray(at + lag + shift, at + lag + shift + window20ms));
      if (c.r > best.r) best = c;
    }
    const loudness = best.gain / whole.gain;
    if (best.r < 0.9 || loudness < 0.8 || loudness > 1.25) {
      bad.push(`${(w * 20)} ms: r ${best.r.toFixed(3)}, loudness ${loudness.toFixed(2)}`);
    }
  }
  return {bad, gain: whole.gain};
}

for (const [name, launch] of [['Chromium', () => launchChromium([], env)],
                              ['Firefox', () => launchFirefox(env)]]) {
  // The browser's own audio output may drop out under the load this test makes on purpose
  // (every core busy, the page's thread stalled): a run that hears other sound is run once more,
  // and the second must match. A wrong sound fails both.
  const listen = async () => {
    const browser = await launch();
    let stopBusy = () => {};
    try {
      const page = await openPage(browser, pageUrl);
      await waitInPage(page, () => window.zanflyTest && zanflyTest.state() === 'start');
      const stopRecording = recordMonitor();
      await new Promise((done) => setTimeout(done, 300));
      stopBusy = busyCores();
      await page.keyboard.press('a');
      await waitInPage(page, () => zanflyTest.state() === 'running');
      const stopStalls = stallPage(page);
      await waitInPage(page, (s) => zanflyTest.nowMs() > s * 1000 + 1500, playedSeconds, 30000);
      await stopStalls();
      stopBusy();
      const onAudio = await page.evaluate(() => zanflyTest.clockOnAudio());
      const heard = await stopRecording();
      assert.ok(onAudio, 'the page\'s clock is the audio clock');
      assert.deepEqual(page.problems, []);
      return mismatches(heard);
    } finally {
      stopBusy();
      await browser.close();
    }
  };
  test(`${name} plays 8 s of the alarm through a sound server as the native build does, ` +
       'with every core busy', {skip: !haveServer && 'no PulseAudio'}, async (t) => {
    let {bad, gain} = await listen();
    if (bad.length > 0) {
      t.diagnostic(`first run: ${bad.length} windows differ (${bad[0]} ...); listening again`);
      ({bad, gain} = await listen());
    }
    assert.ok(gain > 0.5 && gain < 2, 'heard at about the native loudness: ' + gain);
    assert.deepEqual(bad, [], 'windows that differ from the native sound');
  });
}
