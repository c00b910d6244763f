// The web edition in headless Chromium, against the native build: the page opened from disk
// runs the whole program, its pictures equal the native --fast --record frames, its keys bring
// the reveal and the commands, its end is the restored start-up screen, its worklet plays the
// native synthesiser's samples, and nothing is logged as an error.
//   ZANFLY_PAGE    the page with its test hooks (default: build-web/web-test/zanfly.html)
//   ZANFLY_NATIVE  the native program that records the frames (default: build/zanfly)
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readdirSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {launchChromium, launchFirefox, openPage, waitInPage} from './browser.mjs';
import {readPng, readWav, rgbOfRgba, differingPixels} from './media.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const pagePath = process.env.ZANFLY_PAGE || join(root, 'build-web/web-test/zanfly.html');
const shippedPath = join(dirname(dirname(pagePath)), 'web', 'zanfly.html');
const nativePath = process.env.ZANFLY_NATIVE || join(root, 'build/zanfly');
const pageUrl = pathToFileURL(pagePath).href;

let browser;
let recording;  // the native run's directory
let frames;     // [{ms, path}] in order

before(async () => {
  recording = mkdtempSync(join(tmpdir(), 'zanfly-native-'));
  execFileSync(nativePath, ['--display', 'headless', '--fast', '--keys', '3:a,5:Enter',
                            '--record', recording]);
  frames = readdirSync(join(recording, 'frames')).sort().map((name) => ({
    ms: Number(name.slice(0, 8)), path: join(recording, 'frames', name)}));
  browser = await launchChromium(['--autoplay-policy=no-user-gesture-required']);
});

after(async () => {
  if (browser) await browser.close();
  if (recording) rmSync(recording, {recursive: true, force: true});
});

async function picture(page, run, ms) {
  const shown = await page.evaluate((r, t) => zanflyTest.pictureAt(r, t), run, ms);
  assert.ok(shown, 'a picture was shown by machine time ' + ms + ' ms');
  return {ms: shown.ms, width: shown.width, height: shown.height,
          rgb: rgbOfRgba(new Uint8Array(Buffer.from(shown.data, 'base64')))};
}

function assertSamePicture(shown, native, what) {
  assert.equal(shown.width + 'x' + shown.height, native.width + 'x' + native.height, what);
  assert.equal(differingPixels(shown.rgb, native.rgb), 0, what + ': pixels that differ');
}

test('the whole run from disk: alarm pictures, reveal, commands on the in-memory drive, end',
     async (t) => {
  const page = await openPage(browser, pageUrl + '#now,test');
  await waitInPage(page, () => window.zanflyTest && zanflyTest.state() === 'running');

  await t.test('the alarm at a known machine time equals the native frame of that time',
               async () => {
    // A moment in the alarm halfway between two native frames 45 ms or more apart: a native
    // frame shows a change at the first display refresh after it (up to 16.7 ms later), the
    // page draws it when its wait ends (up to 16 ms after the event that ends it).
    const alarm = frames.filter((f) => f.ms >= 1500 && f.ms < 2500);
    const pair = alarm.findIndex((f, i) => i + 1 < alarm.length && alarm[i + 1].ms - f.ms >= 45);
    assert.ok(pair >= 0, 'the native alarm has frames 45 ms apart');
    const moment = alarm[pair].ms + Math.floor((alarm[pair + 1].ms - alarm[pair].ms) / 2);
    await waitInPage(page, (ms) => zanflyTest.nowMs() > ms + 100, moment);
    const shown = await picture(page, 1, moment);
    assertSamePicture(shown, readPng(alarm[pair].path), 'the alarm at ' + moment + ' ms');
  });

  await t.test('a key brings the reveal, as the native run shows it', async () => {
    await page.keyboard.press('a');
    await waitInPage(page, () => zanflyTest.frames.some((f) => f.run === 1 && f.width === 320));
    const reveal = await page.evaluate(() => {
      const f = zanflyTest.frames.filter((g) => g.width === 320).pop();
      return {ms: f.ms, width: f.width, height: f.height, data: Array.from(f.data)};
    });
    const native = frames.filter((f) => f.ms < 5000).pop();
    assertSamePicture({...reveal, rgb: rgbOfRgba(Uint8Array.from(reveal.data))},
                      readPng(native.path), 'the reveal');
  });

  await t.test('a second key runs the commands and shows the in-memory drive\'s listing',
               async () => {
    await page.keyboard.press('Enter');
    await waitInPage(page, () => zanflyTest.state() === 'ended');
    const text = await page.evaluate(() => zanflyTest.commandScreenText());
    assert.match(text, / Directory of C:\\\n/);
    assert.match(text, /COMMAND {2}COM {5}47845 04-09-91 {3}5:00a/);
    assert.match(text, /WORK {9}<DIR> {5}06-03-92 {3}7:26p/);
    assert.match(text, / {2}4 File\(s\) {2}48044 bytes/);
  });

  await t.test('the end is the restored start-up screen, with exit status 0', async () => {
    assert.equal(await page.evaluate(() => zanflyTest.exitStatus), 0);
    const native = readPng(frames[frames.length - 1].path);
    // Let the cursor blink at least once: the native frame is drawn without it.
    await new Promise((done) => setTimeout(done, 700));
    const ends = await page.evaluate(() => zanflyTest.frames.filter((f) => f.state === 'ended')
        .map((f) => ({ms: f.ms, width: f.width, height: f.height, data: Array.from(f.data)})));
    assert.ok(ends.length >= 2, 'the end screen blinks its cursor');
    const differing = ends.map((f) => f.width === native.width && f.height === native.height
        ? differingPixels(rgbOfRgba(Uint8Array.from(f.data)), native.rgb) : -1);
    assert.ok(differing.includes(0), 'a frame of the end equals the native end: ' + differing);
    assert.ok(differing.some((d) => d > 0), 'the cursor blinks on: ' + differing);
    assert.ok(differing.every((d) => d >= 0 && d <= 8 * 2), 'the rest differ by the cursor only');
  });

  await t.test('a key after the end runs the program again', async () => {
    await page.keyboard.press('b');
    await waitInPage(page, () => zanflyTest.runs === 2 && zanflyTest.state() === 'running' &&
                                 zanflyTest.frames.some((f) => f.run === 2 && f.width === 640));
  });

  await t.test('no console errors', () => {
    assert.deepEqual(page.problems, []);
  });
  await page.close();
});

test('the canvas is the largest 4:3 area of the window, centred on black, widened unblurred',
     async () => {
  const page = await openPage(browser, pageUrl + '#test');
  await waitInPage(page, () => window.zanflyTest && zanflyTest.frames.length > 0);
  for (const [width, height, expected] of [[800, 600, [0, 0, 800, 600]],
                                           [1000, 600, [100, 0, 800, 600]],
                                           [640, 700, [0, 110, 640, 480]]]) {
    await page.setViewport({width, height});
    const box = () => page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return [r.left, r.top, r.width, r.height];
    });
    // The page lays the canvas out again on the window's resize event.
    await waitInPage(page, (w) => window.innerWidth === w, width);
    await new Promise((done) => setTimeout(done, 50));
    assert.deepEqual(await box(), expected, `in a ${width}x${height} window`);
  }
  const look = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return [getComputedStyle(canvas).imageRendering, getComputedStyle(document.body).backgroundColor,
            canvas.width, canvas.height];
  });
  assert.deepEqual(look, ['pixelated', 'rgb(0, 0, 0)', 640, 200]);
  await page.close();
});

// A phone, touch only, in either orientation: taps alone run the whole program and run it again.
for (const [name, width, height] of [['portrait', 390, 844], ['landscape', 844, 390]]) {
  test(`on a touch-only phone in ${name}, taps are the keys and the picture is centred at 4:3`,
       async () => {
    const page = await browser.newPage();
    page.problems = [];
    page.on('console', (m) => { if (m.type() === 'error') page.problems.push(m.text()); });
    page.on('pageerror', (error) => page.problems.push('exception: ' + error.message));
    await page.emulate({viewport: {width, height, deviceScaleFactor: 3, isMobile: true,
                                   hasTouch: true, isLandscape: width > height},
                        userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile'});
    await page.goto(pageUrl + '#test');
    await waitInPage(page, () => window.zanflyTest && zanflyTest.state() === 'start');
    const words = await page.evaluate(() => [zanflyTest.touchOnly,
                                            document.getElementById('note').textContent]);
    assert.deepEqual(words, [true, 'The program has ended. Tap the screen to run it again.']);
    const box = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return {left: r.left, top: r.top, width: r.width, height: r.height,
              innerWidth, innerHeight};
    });
    const px = 1 / 3 + 0.01;  // one device pixel
    assert.ok(Math.abs(box.left + box.width / 2 - box.innerWidth / 2) <= px, 'centred across');
    assert.ok(Math.abs(box.top + box.height / 2 - box.innerHeight / 2) <= px, 'centred down');
    assert.ok(Math.abs(box.width * 3 - box.height * 4) <= 4 * px, '4:3: ' + JSON.stringify(box));
    if (width < height) assert.equal(box.width, width, 'as wide as the screen');
    else assert.ok(Math.abs(box.height - height) <= px, 'as high as the screen');

    const tap = () => page.touchscreen.tap(width / 2, height / 3);
    await tap();
    await waitInPage(page, () => zanflyTest.state() === 'running' && zanflyTest.nowMs() > 1000 &&
                                 zanflyTest.frames.some((f) => f.run === 1 && f.width === 640));
    const before = await page.evaluate(() => !!document.fullscreenElement);
    // A double tap: two keys, the reveal and then the commands, and nothing else.
    await tap();
    await new Promise((done) => setTimeout(done, 80));
    await tap();
    await waitInPage(page, () => zanflyTest.state() === 'ended');
    const after = await page.evaluate(() => ({
      fullScreen: !!document.fullscreenElement, scale: visualViewport.scale,
      scrolled: scrollX + scrollY, selected: String(getSelection()),
      revealed: zanflyTest.frames.some((f) => f.run === 1 && f.width === 320),
      status: zanflyTest.exitStatus}));
    assert.deepEqual(after, {fullScreen: before, scale: 1, scrolled: 0, selected: '',
                             revealed: true, status: 0});
    await tap();
    await waitInPage(page, () => zanflyTest.runs === 2 && zanflyTest.state() === 'running');
    assert.deepEqual(page.problems, []);
    await page.close();
  });
}

test('the start-up screen asks for a key, and the key starts the run', async () => {
  const page = await openPage(browser, pageUrl + '#test');
  await waitInPage(page, () => window.zanflyTest && zanflyTest.state() === 'start' &&
                               zanflyTest.frames.length > 0);
  const text = await page.evaluate(() => {
    const f = zanflyTest.frames[zanflyTest.frames.length - 1];
    return f.width + 'x' + f.height;
  });
  assert.equal(text, '640x200');
  assert.equal(await page.evaluate(() => document.getElementById('note').textContent),
               'The program has ended. Press a key to run it again.');
  await page.keyboard.press('Space');
  await waitInPage(page, () => zanflyTest.state() === 'running' &&
                               zanflyTest.frames.some((f) => f.state === 'running'));
  await waitInPage(page, () => zanflyTest.audioState() !== null);
  assert.notEqual(await page.evaluate(() => zanflyTest.audioState().state), 'closed');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a click on the start-up screen starts the run too', async () => {
  const page = await openPage(browser, pageUrl + '#test');
  await waitInPage(page, () => window.zanflyTest && zanflyTest.state() === 'start');
  await page.mouse.click(400, 300);
  await waitInPage(page, () => zanflyTest.state() === 'running' && zanflyTest.audioState() !== null);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the worklet\'s synthesiser plays the program\'s first 600 ms from the forecast as the ' +
     'native build renders them', async () => {
  const page = await openPage(browser, pageUrl + '#test');
  await waitInPage(page, () => window.zanflyTest !== undefined);
  const rendered = await page.evaluate(async () => {
    const m = zanflyTest.machine;
    const count = m._zanfly_test_program_forecast(600);
    const at = m._zanfly_speaker_messages_at() >> 3;
    const events = m.HEAPF64.slice(at, at + count);
    const context = new OfflineAudioContext(1, 28800, 48000);
    await context.audioWorklet.addModule(zanflyTest.workletUrl());
    const node = new AudioWorkletNode(context, 'zanfly-speaker',
        {numberOfInputs: 0, outputChannelCount: [1],
         processorOptions: {synthesiser: await zanflyTest.synthesiserBytes(), origin: 0, events}});
    node.connect(context.destination);
    const buffer = await context.startRendering();
    return Array.from(buffer.getChannelData(0));
  });
  const native = readWav(join(recording, 'audio.wav'));
  assert.equal(rendered.length, 28800);
  let worst = 0;
  let loud = 0;
  for (let i = 0; i < rendered.length; ++i) {
    const sample = Math.round(Math.max(-1, Math.min(1, rendered[i])) * 32767);
    worst = Math.max(worst, Math.abs(sample - native[i]));
    if (Math.abs(native[i]) > 8000) ++loud;
  }
  assert.ok(loud > 1000, 'the stretch holds sound');
  assert.ok(worst <= 1, 'the largest difference is ' + worst + ' in 32767');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the shipped page holds no test hook, and tells a pasted link what it is', async () => {
  const page = await openPage(browser, pathToFileURL(shippedPath).href + '#now,test');
  await waitInPage(page, () => document.getElementById('screen').width === 640 &&
                               performance.now() > 1500);
  const seen = await page.evaluate(() => ({
    hooks: typeof window.zanflyTest,
    og: [...document.querySelectorAll('meta[property^="og:"]')].map((m) => m.getAttribute('property')),
    description: document.querySelector('meta[name="description"]').content.length > 0,
    theme: document.querySelector('meta[name="theme-color"]').content,
    icon: document.querySelector('link[rel="icon"]').href.startsWith('data:image/svg+xml'),
    noscript: document.querySelector('noscript').textContent.includes('JavaScript'),
  }));
  assert.deepEqual(seen, {hooks: 'undefined', og: ['og:type', 'og:title', 'og:description'],
                          description: true, theme: '#000000', icon: true, noscript: true});
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the separate files, served over HTTP, run the same program', async () => {
  const {createServer} = await import('node:http');
  const {readFile} = await import('node:fs/promises');
  const site = join(dirname(pagePath), 'site');
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
  const server = createServer(async (request, response) => {
    const name = request.url === '/' ? 'index.html' : request.url.split(/[?#]/)[0].slice(1);
    try {
      const body = await readFile(join(site, name.replace(/\.\./g, '')));
      response.writeHead(200, {'Content-Type': types[name.slice(name.lastIndexOf('.'))] || 'application/octet-stream'});
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  try {
    const page = await openPage(browser, `http://127.0.0.1:${server.address().port}/#now,test`);
    await waitInPage(page, () => window.zanflyTest && zanflyTest.firstPictureMs !== null);
    const at = frames.findIndex((f, i) => f.ms >= 1000 && frames[i + 1].ms - f.ms >= 45);
    const moment = Math.floor((frames[at].ms + frames[at + 1].ms) / 2);
    await waitInPage(page, (ms) => zanflyTest.nowMs() > ms + 100, moment);
    assertSamePicture(await picture(page, 1, moment), readPng(frames[at].path),
                      'the alarm at ' + moment + ' ms');
    // A key lets the sound join: the worklet's synthesiser comes as a file of its own.
    await page.keyboard.press('a');
    await waitInPage(page, () => zanflyTest.clockOnAudio());
    await page.evaluate(() => zanflyTest.reportAudio());
    await waitInPage(page, () => zanflyTest.audioReports.length > 0);
    assert.equal(await page.evaluate(() => zanflyTest.audioReports[0].lost), 0);
    assert.deepEqual(page.problems, []);
    await page.close();
  } finally {
    server.close();
  }
});

test('in Firefox the page from disk runs to the end, with no console errors', async () => {
  const firefox = await launchFirefox();
  try {
    const page = await openPage(firefox, pageUrl + '#now,test');
    await waitInPage(page, () => window.zanflyTest && zanflyTest.state() === 'running' &&
                                 zanflyTest.nowMs() > 2500);
    const at = frames.findIndex((f, i) => f.ms >= 1500 && frames[i + 1].ms - f.ms >= 45);
    const moment = Math.floor((frames[at].ms + frames[at + 1].ms) / 2);
    assertSamePicture(await picture(page, 1, moment), readPng(frames[at].path),
                      'the alarm at ' + moment + ' ms');
    await page.keyboard.press('a');
    await waitInPage(page, () => zanflyTest.frames.some((f) => f.run === 1 && f.width === 320));
    await page.keyboard.press('Enter');
    await waitInPage(page, () => zanflyTest.state() === 'ended');
    assert.equal(await page.evaluate(() => zanflyTest.exitStatus), 0);
    assert.match(await page.evaluate(() => zanflyTest.commandScreenText()),
                 / {2}4 File\(s\) {2}48044 bytes/);
    const native = readPng(frames[frames.length - 1].path);
    await waitInPage(page, () => zanflyTest.frames.some((f) => f.state === 'ended'));
    const end = await page.evaluate(() => {
      const f = zanflyTest.frames.filter((g) => g.state === 'ended')[0];
      return {width: f.width, height: f.height, data: zanflyTest.encode(f.data)};
    });
    assert.ok(differingPixels(rgbOfRgba(new Uint8Array(Buffer.from(end.data, 'base64'))),
                              native.rgb) <= 16,
              'the end is the native end (but for the cursor)');
    assert.deepEqual(page.problems, []);
    await page.close();
  } finally {
    await firefox.close();
  }
});
