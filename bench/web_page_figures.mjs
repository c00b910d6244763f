// Figures of the web edition in headless Chromium, printed one per line:
//   the page's size, raw and gzip-compressed (zanfly.html, and the separate files together);
//   the time from the start of navigation to the first circle on the canvas (median of 5);
//   the pace: tones (one per alarm pass) per second of the page's clock over 30 s;
//   the CPU time of all of Chromium's processes over those 30 s of the alarm, in % of a core;
//   with sound: the same CPU, the worklet's underruns, and how far behind machine time the
//   speaker is heard (render margin + worklet store + the context's own latencies).
// Usage: node bench/web_page_figures.mjs [seconds]   (after scripts/test-web, which builds the
// page and installs puppeteer-core into tests/web)
//   ZANFLY_PAGE  the page (default: build-web/web/zanfly.html)
import {readFileSync, readdirSync, statSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {gzipSync} from 'node:zlib';
import {launchChromium, openPage, waitInPage} from '../tests/web/browser.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const pagePath = process.env.ZANFLY_PAGE || join(root, 'build-web/web/zanfly.html');
const url = pathToFileURL(pagePath).href;
const seconds = Number(process.argv[2] || 30);
const ticksPerSecond = 100;  // the kernel's clock ticks in /proc/PID/stat (USER_HZ)

function sizes() {
  const one = readFileSync(pagePath);
  const site = join(dirname(pagePath), 'site');
  let raw = 0, gzip = 0;
  for (const name of readdirSync(site)) {
    const bytes = readFileSync(join(site, name));
    raw += bytes.length;
    gzip += gzipSync(bytes, {level: 9}).length;
  }
  console.log(`page zanfly.html: ${one.length} bytes raw, ${gzipSync(one, {level: 9}).length} gzip -9`);
  console.log(`page site/ (${readdirSync(site).length} files): ${raw} bytes raw, ${gzip} gzip -9`);
}

// CPU ticks (user + system) of every process whose command line names `mark` (the browser's
// own profile folder: all of its processes, whoever their parent is).
function markedTicks(mark) {
  let total = 0;
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (!readFileSync(`/proc/${name}/cmdline`, 'utf8').includes(mark)) continue;
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      total += Number(fields[11]) + Number(fields[12]);
    } catch {
      // the process ended meanwhile
    }
  }
  return total;
}

async function firstCircle(browser) {
  const times = [];
  for (let i = 0; i < 5; ++i) {
    const page = await openPage(browser, url + '#now,test');
    await waitInPage(page, () => window.zanflyTest && zanflyTest.firstPictureMs !== null);
    times.push(await page.evaluate(() => zanflyTest.firstPictureMs));
    await page.close();
  }
  times.sort((a, b) => a - b);
  console.log(`navigation to first circle: median ${times[2].toFixed(1)} ms ` +
              `(of 5: ${times.map((t) => t.toFixed(1)).join(', ')})`);
}

// The program's first 60 s on virtual time inside the page's module (1,093 alarm passes, and
// the synthesiser's 2.88 million samples): the cost of the WebAssembly itself.
async function virtualRun(browser) {
  const page = await openPage(browser, url + '#test');
  await waitInPage(page, () => window.zanflyTest !== undefined);
  const ms = await page.evaluate(() => {
    const m = zanflyTest.machine;
    const times = [];
    for (let i = 0; i < 5; ++i) {
      const t = performance.now();
      m._zanfly_test_program_sound(60000);
      times.push(performance.now() - t);
    }
    return times.sort((a, b) => a - b)[2];
  });
  console.log(`60 s of the program on virtual time in the module: ${ms.toFixed(1)} ms (median of 5)`);
  await page.close();
}

async function alarm(browser, withSound) {
  const page = await openPage(browser, url + (withSound ? '#test' : '#now,test'));
  if (withSound) {
    await waitInPage(page, () => window.zanflyTest && zanflyTest.state() === 'start');
    await page.keyboard.press('Space');
    await waitInPage(page, () => zanflyTest.audioState() !== null &&
                                 zanflyTest.audioState().state === 'running');
  }
  await waitInPage(page, () => window.zanflyTest && zanflyTest.nowMs() > 2000);
  const read = () => page.evaluate(() => ({ms: performance.now(), machine: zanflyTest.nowMs(),
                                           tones: zanflyTest.machine._zanfly_test_speaker_changes()}));
  const before = await read();
  const ticksBefore = markedTicks(browser.profileDir);
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const ticksAfter = markedTicks(browser.profileDir);
  const after = await read();
  const wallSeconds = (after.ms - before.ms) / 1000;
  const cpu = (ticksAfter - ticksBefore) / ticksPerSecond / wallSeconds * 100;
  const label = withSound ? 'with sound' : 'silent (#now)';
  const tones = after.tones - before.tones;
  console.log(`alarm ${label}: pace ${(tones / wallSeconds).toFixed(3)} tones/s: ${tones} tones ` +
              `in ${wallSeconds.toFixed(3)} s of the page's clock (18.2065 a second would make ` +
              `${(18.2065 * wallSeconds).toFixed(1)}; a count is whole, so +-1)`);
  console.log(`alarm ${label}: Chromium's processes used ${cpu.toFixed(2)} % of a core`);
  if (withSound) {
    await page.evaluate(() => zanflyTest.reportAudio());
    await waitInPage(page, () => zanflyTest.audioReports.length > 0);
    const report = await page.evaluate(() => zanflyTest.audioReports.pop());
    const state = await page.evaluate(() => zanflyTest.audioState());
    const storedMs = report.stored / 48;
    const lag = 4 + storedMs + 1000 * (state.baseLatency + (state.outputLatency || 0));
    console.log(`sound: worklet played ${report.played} samples, ${report.underruns} underruns, ` +
                `${report.dropped} dropped, ${report.adjusted} left out (- played twice) for drift; heard about ${lag.toFixed(1)} ms behind machine time ` +
                `(4 ms margin + ${storedMs.toFixed(1)} ms stored + base ` +
                `${(1000 * state.baseLatency).toFixed(1)} ms + output ` +
                `${(1000 * (state.outputLatency || 0)).toFixed(1)} ms)`);
  }
  await page.close();
}

sizes();
statSync(pagePath);
const browser = await launchChromium(['--autoplay-policy=no-user-gesture-required']);
try {
  await firstCircle(browser);
  await virtualRun(browser);
  await alarm(browser, false);
  await alarm(browser, true);
} finally {
  await browser.close();
}
