// Figures of the web edition in headless Chromium and Firefox ESR, printed one per line:
//   the shipped page's size, raw and gzip-compressed (zanfly.html, and the separate files);
//   the time from the start of navigation to the first circle on the canvas (median of 5);
//   the CPU time of all of the browser's processes over `seconds` of the alarm, in % of a core,
//   for the page with sound, silent (#now), and a bare page that only draws a 640x200 canvas
//   18.2 times a second (the alarm's rate of change), and the bare page with a square wave from
//   an audio worklet (the least a page with sound in the audio thread costs), side by side in the
//   same browser and run, with the page's costs as ratios to the bare page's;
//   the pace (tones queued per second of the page's clock) and, with sound, what the worklet saw.
// The browsers play through a PulseAudio null sink started here (when PulseAudio is installed),
// so that both have a sound device and Firefox's context runs.
// Usage: node bench/web_page_figures.mjs [seconds, default 20]   (after scripts/test-web, which
// builds the page and installs puppeteer-core into tests/web)
//   ZANFLY_PAGE  the page with its test hooks (default: build-web/web-test/zanfly.html)
import {spawn} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {gzipSync} from 'node:zlib';
import {launchChromium, launchFirefox, openPage, waitInPage} from '../tests/web/browser.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const pagePath = process.env.ZANFLY_PAGE || join(root, 'build-web/web-test/zanfly.html');
const shippedDir = join(dirname(dirname(pagePath)), 'web');
const url = pathToFileURL(pagePath).href;
const seconds = Number(process.argv[2] || 20);
const ticksPerSecond = 100;  // the kernel's clock ticks in /proc/PID/stat (USER_HZ)

function sizes() {
  const one = readFileSync(join(shippedDir, 'zanfly.html'));
  const site = join(shippedDir, 'site');
  let raw = 0, gzip = 0;
  for (const name of readdirSync(site)) {
    const bytes = readFileSync(join(site, name));
    raw += bytes.length;
    gzip += gzipSync(bytes, {level: 9}).length;
  }
  console.log(`page zanfly.html: ${one.length} bytes raw, ${gzipSync(one, {level: 9}).length} gzip -9`);
  console.log(`page site/ (${readdirSync(site).length} files): ${raw} bytes raw, ${gzip} gzip -9`);
}

// CPU ticks (user + system) of process `pid` and all of its descendants.
function treeTicks(pid) {
  const parent = new Map();
  const ticks = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(name), Number(fields[1]));
      ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
    } catch {
      // the process ended meanwhile
    }
  }
  let total = 0;
  for (const [p, t] of ticks) {
    for (let q = p; q > 1; q = parent.get(q) || 0) {
      if (q === pid) { total += t; break; }
    }
  }
  return total;
}

// A page that does nothing but put a changing 640x200 picture into a canvas, widened to 4:3 as
// the page's is, 18.2065 times a second.
function barePage(dir) {
  const path = join(dir, 'bare.html');
  writeFileSync(path, `<!DOCTYPE html><html><head><meta charset="utf-8"><style>
html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
canvas { position: absolute; left: 0; top: 0; width: 800px; height: 600px;
         image-rendering: pixelated; }</style></head><body>
<canvas id="c" width="640" height="200"></canvas><script>
const view = document.getElementById('c').getContext('2d', {alpha: false});
const picture = new ImageData(640, 200);
for (let i = 3; i < picture.data.length; i += 4) picture.data[i] = 255;
let pass = 0;
function draw() {
  const radius = 10 + pass++ % 290;
  for (let a = 0; a < 720; ++a) {
    const x = Math.round(250 + radius * Math.cos(a * Math.PI / 360));
    const y = Math.round(100 + radius * 0.417 * Math.sin(a * Math.PI / 360));
    if (x >= 0 && x < 640 && y >= 0 && y < 200) picture.data.fill(255, (y * 640 + x) * 4, (y * 640 + x) * 4 + 3);
  }
  if (radius === 299) for (let i = 0; i < picture.data.length; ++i) picture.data[i] = i % 4 === 3 ? 255 : 0;
  requestAnimationFrame(() => view.putImageData(picture, 0, 0));
}
setInterval(draw, 1000 / 18.2065);
// "#sound": a square wave of 300 Hz from an audio worklet as well, the least any page that makes
// its sound in the audio thread costs.
if (location.hash === '#sound') {
  window.addEventListener('keydown', async () => {
    const context = new AudioContext({sampleRate: 48000, latencyHint: 'balanced'});
    const source = 'class S extends AudioWorkletProcessor { process(i, o) { const out = o[0][0]; ' +
        'for (let k = 0; k < out.length; ++k) out[k] = (currentFrame + k) % 160 < 80 ? 0.2 : -0.2; ' +
        'return true; } } registerProcessor("s", S);';
    await context.audioWorklet.addModule('data:text/javascript;base64,' + btoa(source));
    new AudioWorkletNode(context, 's', {numberOfInputs: 0, outputChannelCount: [1]})
        .connect(context.destination);
    await context.resume();
  }, {once: true});
}
</script></body></html>`);
  return pathToFileURL(path).href;
}

async function firstCircle(browser, name) {
  const times = [];
  for (let i = 0; i < 5; ++i) {
    const page = await openPage(browser, url + '#now,test,lean');
    await waitInPage(page, () => window.zanflyTest && zanflyTest.firstPictureMs !== null);
    times.push(await page.evaluate(() => zanflyTest.firstPictureMs));
    await page.close();
  }
  times.sort((a, b) => a - b);
  console.log(`${name}: navigation to first circle: median ${times[2].toFixed(1)} ms ` +
              `(of 5: ${times.map((t) => t.toFixed(1)).join(', ')})`);
}

// The program's first 60 s on virtual time inside the page's module (1,093 alarm passes): the
// cost of the WebAssembly itself.
async function virtualRun(browser, name) {
  const page = await openPage(browser, url + '#test');
  await waitInPage(page, () => window.zanflyTest !== undefined);
  const ms = await page.evaluate(() => {
    const times = [];
    for (let i = 0; i < 5; ++i) {
      const t = performance.now();
      zanflyTest.machine._zanfly_test_program_forecast(60000);
      times.push(performance.now() - t);
    }
    return times.sort((a, b) => a - b)[2];
  });
  console.log(`${name}: 60 s of the program on virtual time in the module: ${ms.toFixed(1)} ms ` +
              '(median of 5)');
  await page.close();
}

// CPU of the browser's processes over `seconds` with the page at `address` open.
async function cpuOver(browser, page) {
  const pid = browser.process().pid;
  const before = {ms: Date.now(), ticks: treeTicks(pid)};
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const wallSeconds = (Date.now() - before.ms) / 1000;
  return (treeTicks(pid) - before.ticks) / ticksPerSecond / wallSeconds * 100;
}

async function alarm(browser, name, withSound) {
  const page = await openPage(browser, url + (withSound ? '#test,lean' : '#now,test,lean'));
  if (withSound) {
    await waitInPage(page, () => window.zanflyTest && zanflyTest.state() === 'start');
    await page.keyboard.press('a');
  }
  await waitInPage(page, () => window.zanflyTest && zanflyTest.state() === 'running' &&
                               zanflyTest.nowMs() > 2000);
  const read = () => page.evaluate(() => ({ms: zanflyTest.nowMs(),
                                           tones: zanflyTest.machine._zanfly_test_tones_queued()}));
  const start = await read();
  const cpu = await cpuOver(browser, page);
  const end = await read();
  const machineSeconds = (end.ms - start.ms) / 1000;
  const tones = end.tones - start.tones;
  const label = withSound ? 'with sound' : 'silent (#now)';
  console.log(`${name}: alarm ${label}: ${cpu.toFixed(2)} % of a core; pace ${tones} tones in ` +
              `${machineSeconds.toFixed(3)} s of machine time (18.2065 a second makes ` +
              `${(18.2065 * machineSeconds).toFixed(1)}, +-1)`);
  if (withSound) {
    const onAudio = await page.evaluate(() => zanflyTest.clockOnAudio());
    await page.evaluate(() => zanflyTest.reportAudio());
    let report = null;
    try {
      await waitInPage(page, () => zanflyTest.audioReports.length > 0, undefined, 3000);
      report = await page.evaluate(() => zanflyTest.audioReports.pop());
    } catch {
      // no worklet: the browser has no sound device
    }
    const state = await page.evaluate(() => zanflyTest.audioState());
    if (report && onAudio) {
      const margin = await page.evaluate(() => zanflyTest.soundMarginMs);
      console.log(`${name}: sound: machine time on the audio clock; the worklet rendered ` +
                  `${report.played} samples, ${report.late} changes late (at most ` +
                  `${report.lateMs.toFixed(1)} ms), ${report.lost} lost; rendered ${margin} ms ` +
                  `after machine time, then the context's base ` +
                  `${(1000 * (state.baseLatency || 0)).toFixed(1)} ms and output ` +
                  `${(1000 * (state.outputLatency || 0)).toFixed(1)} ms latency`);
    } else {
      console.log(`${name}: sound: did not start (no sound device): the figure above is silent`);
    }
  }
  await page.close();
  return cpu;
}

async function bare(browser, name, address, withSound) {
  const page = await openPage(browser, address + (withSound ? '#sound' : ''));
  if (withSound) await page.keyboard.press('a');
  await new Promise((done) => setTimeout(done, 2000));
  const cpu = await cpuOver(browser, page);
  console.log(`${name}: bare page (a 640x200 canvas drawn 18.2 times a second` +
              `${withSound ? ', and a square wave from an audio worklet' : ''}): ` +
              `${cpu.toFixed(2)} % of a core`);
  await page.close();
  return cpu;
}

// A PulseAudio null sink on a private socket, if PulseAudio is installed.
async function soundServer(dir) {
  if (!existsSync('/usr/bin/pulseaudio')) return null;
  const socket = join(dir, 'pulse.socket');
  const server = spawn('/usr/bin/pulseaudio', [
    '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
    '-L', 'module-null-sink sink_name=zanfly rate=48000',
    '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`],
    {env: {...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: dir},
     stdio: 'ignore'});
  for (let i = 0; i < 500 && !existsSync(socket); ++i) {
    await new Promise((done) => setTimeout(done, 20));
  }
  return {server, env: {...process.env, PULSE_SERVER: 'unix:' + socket}};
}

const dir = mkdtempSync(join(tmpdir(), 'zanfly-bench-'));
const sound = await soundServer(dir);
const env = sound ? sound.env : process.env;
try {
  sizes();
  const bareUrl = barePage(dir);
  for (const [name, launch] of [['Chromium', () => launchChromium([], env)],
                                ['Firefox', () => launchFirefox(env)]]) {
    const browser = await launch();
    try {
      console.log(`${name}: ${await browser.version()}, headless, ${seconds} s each`);
      await firstCircle(browser, name);
      await virtualRun(browser, name);
      const idle = await bare(browser, name, bareUrl, false);
      const silent = await alarm(browser, name, false);
      const idleSound = await bare(browser, name, bareUrl, true);
      const withSound = await alarm(browser, name, true);
      console.log(`${name}: ratios to the bare page: with sound ${(withSound / idle).toFixed(2)}, ` +
                  `silent ${(silent / idle).toFixed(2)}; the bare page with a worklet's sound ` +
                  `${(idleSound / idle).toFixed(2)}, the page with sound to it ` +
                  `${(withSound / idleSound).toFixed(2)}`);
    } finally {
      await browser.close();
    }
  }
} finally {
  if (sound) sound.server.kill('SIGTERM');
  rmSync(dir, {recursive: true, force: true});
}
