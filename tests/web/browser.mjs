// Headless Chromium for the page's tests and benchmark: Debian's /usr/bin/chromium driven
// through its DevTools protocol by puppeteer-core, with a fresh profile, nothing fetched in the
// background, and the sandbox left on unless the tests run as root (where it cannot start).
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import puppeteer from 'puppeteer-core';

export async function launchChromium(extraArgs = []) {
  const profile = mkdtempSync(join(tmpdir(), 'zanfly-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile,
                ...extraArgs];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.ZANFLY_CHROMIUM || '/usr/bin/chromium',
    headless: true, args, ignoreDefaultArgs: ['--headless=new'],
  });
  browser.profileDir = profile;  // every process of this browser names it on its command line
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, {recursive: true, force: true});
  };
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
