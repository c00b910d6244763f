// Headless Chromium for the page's tests and benchmark: Debian's /usr/bin/chromium driven
// through its DevTools protocol by puppeteer-core, with a fresh profile, nothing fetched in the
// background, and the sandbox left on unless the tests run as root (where it cannot start).
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import puppeteer from 'puppeteer-core';

export async function launchChromium(extraArgs = [], env = process.env) {
  const profile = mkdtempSync(join(tmpdir(), 'zanfly-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile,
                ...extraArgs];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.ZANFLY_CHROMIUM || '/usr/bin/chromium',
    headless: true, args, env,
    // puppeteer mutes the audio; a test that listens through its own sound server unmutes it.
    ignoreDefaultArgs: env.PULSE_SERVER ? ['--headless=new', '--mute-audio'] : ['--headless=new'],
  });
  browser.profileDir = profile;  // every process of this browser names it on its command line
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// Headless Firefox (Debian's firefox-esr) driven through WebDriver BiDi by puppeteer-core, with
// a fresh profile (puppeteer makes it and names it on the command line). Autoplay is allowed,
// as Chromium's flag does for the tests; nothing is fetched in the background. `env` reaches
// the browser (PULSE_SERVER: the sound server it plays through).
export async function launchFirefox(env = process.env) {
  const browser = await puppeteer.launch({
    product: 'firefox', protocol: 'webDriverBiDi', headless: true, env,
    executablePath: process.env.ZANFLY_FIREFOX || '/usr/bin/firefox-esr',
    extraPrefsFirefox: {
      'media.autoplay.default': 0,
      'media.autoplay.blocking_policy': 0,
      'app.update.enabled': false,
      'browser.shell.checkDefaultBrowser': false,
      'datareporting.policy.dataSubmissionEnabled': false,
      'toolkit.telemetry.enabled': false,
      'network.captive-portal-service.enabled': false,
      'extensions.update.enabled': false,
      'browser.safebrowsing.update.enabled': false,
    },
  });
  const args = browser.process() ? browser.process().spawnargs : [];
  const profileArg = args.indexOf('--profile');
  browser.profileDir = profileArg >= 0 ? args[profileArg + 1] : '';
  return browser;
}

// A page that keeps its console errors and uncaught exceptions in `page.problems`.
export async function openPage(browser, url) {
  const page = await browser.newPage();
  page.problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') page.problems.push('console: ' + message.text());
  });
  page.on('pageerror', (error) => page.problems.push('exception: ' + error.message));
  await page.setViewport({width: 800, height: 600});
  await page.goto(url);
  return page;
}

// Waits until `predicate` (evaluated in the page) is true; fails after `timeoutMs`.
export async function waitInPage(page, predicate, arg, timeoutMs = 20000) {
  await page.waitForFunction(predicate, {timeout: timeoutMs, polling: 20}, arg);
}
