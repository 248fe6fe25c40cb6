// What the browser tests share: the paths (changed through the environment), Debian's Chromium
// driven by playwright-core against the built site served on 127.0.0.1, the canvas read back, and
// the desktop's dxtest-render to compare it with:
//   DXTEST_SITE      the built site               (build-web/site)
//   DXTEST_RENDER    the desktop's dxtest-render  (build/bin/dxtest-render)
//   DXTEST_CHROMIUM  the browser                  (/usr/lib/chromium/chromium, else /usr/bin/chromium)
//   DXTEST_OFFSCREEN off: every page runs as in a browser without OffscreenCanvas (the program on
//                    the page's thread), else as the browser can (the program in a worker)
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { promisify } from 'node:util';

import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';
import { decodePng } from './png.mjs';

export const kRepository = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const kSite = resolve(process.env.DXTEST_SITE ?? join(kRepository, 'build-web/site'));
export const kRender = resolve(process.env.DXTEST_RENDER ?? join(kRepository, 'build/bin/dxtest-render'));
export const kChromium = process.env.DXTEST_CHROMIUM ??
    ['/usr/lib/chromium/chromium', '/usr/bin/chromium'].find(path => existsSync(path));
export const kWidth = 640;
export const kHeight = 480;

// Generous limits: a shared machine can be many times slower than a quiet one.
export const kTestTime = { timeout: 300000 };

// The HUD's first line holds timings, which differ between any two runs; its height is the
// atlas's line height: "HUDF", the format version, the cell width, the cell height, one byte each.
export async function hudLineHeight() {
  const atlas = await readFile(join(kRepository, 'data/hud-font.atlas'));
  assert.equal(atlas.toString('latin1', 0, 4), 'HUDF', 'the HUD atlas has its magic');
  return atlas[6];
}

const profiles = [];

export const kOffscreenOff = process.env.DXTEST_OFFSCREEN === 'off';

// Takes OffscreenCanvas away from every page of the browser, before the page's scripts run.
async function withoutOffscreenCanvas(context) {
  await context.addInitScript(() => {
    delete window.OffscreenCanvas;
    delete HTMLCanvasElement.prototype.transferControlToOffscreen;
  });
  return context;
}

// A browser of its own profile. The desktop's blocks the page's service worker: tests change
// what the server answers (a missing file) and must reach the server each time.
export async function launch(options) {
  const profile = await mkdtemp(join(tmpdir(), 'dxtest-chromium-'));
  profiles.push(profile);
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: kChromium,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
           '--disable-sync', '--no-first-run'],
    ...options,
  });
  return kOffscreenOff ? withoutOffscreenCanvas(context) : context;
}

// The site served and the desktop's browser; close() ends both and removes every profile launched.
async function openSite() {
  assert.ok(existsSync(join(kSite, 'index.html')), `no site at ${kSite}: run make web first`);
  assert.ok(kChromium, 'no chromium found');
  const { server, url } = await serve(kSite);
  const context = await launch({ acceptDownloads: true, viewport: { width: 1280, height: 1024 },
                                 serviceWorkers: 'block' });
  const close = async () => {
    await context.close();
    server.close();
    for (const profile of profiles.splice(0))
      await rm(profile, { recursive: true, force: true });
  };
  return { server, siteUrl: url, context, close };
}

// The test file's site and browser: opened before its tests and handed to ready (which may wait),
// closed after them.
export function useSite(ready) {
  let site;
  before(async () => {
    site = await openSite();
    await ready(site);
  });
  after(async () => {
    await site?.close();
  });
}

// A new page at address (prepare(page) first, if given) that records every page error and console
// error; check() asserts there were none.
export async function openPageAt(inContext, address, prepare = null) {
  const page = await inContext.newPage();
  await prepare?.(page);
  const problems = [];
  page.on('pageerror', error => problems.push(`page error: ${error.message}`));
  page.on('console', message => {
    if (message.type() === 'error')
      problems.push(`console error: ${message.text()}`);
  });
  await page.goto(address);
  const check = () => assert.deepEqual(problems, [], 'the page reported no errors');
  return { page, check };
}

export async function waitForState(page, state, timeout = 120000) {
  await page.waitForFunction(wanted => document.documentElement.dataset.dxtest === wanted, state, { timeout });
}

// The canvas's pixels, RGBA, as the program drew them (the page asks where it draws: its worker
// has the canvas, or it draws on the page's thread). They travel as base64: a plain array of 1.2
// million numbers takes the protocol many seconds.
export async function readCanvas(page) {
  const { width, height, base64 } = await page.evaluate(async () => {
    const canvas = document.getElementById('screen');
    const pixels = await window.dxtestPage.picture();
    let bytes = '';
    for (let at = 0; at < pixels.length; at += 0x8000)
      bytes += String.fromCharCode(...pixels.subarray(at, at + 0x8000));
    return { width: canvas.width, height: canvas.height, base64: btoa(bytes) };
  });
  return { width, height, rgba: new Uint8Array(Buffer.from(base64, 'base64')) };
}

// How many pixels of the canvas's middle (the border and the HUD left out) are not the background,
// the colour of the middle's top-left corner.
export function pixelsOffTheBackground(picture) {
  const corner = (100 * kWidth + 100) * 4;
  const background = [picture.rgba[corner], picture.rgba[corner + 1], picture.rgba[corner + 2]];
  let count = 0;
  for (let y = 100; y < 380; ++y)
    for (let x = 100; x < 540; ++x) {
      const at = (y * kWidth + x) * 4;
      if (picture.rgba[at] !== background[0] || picture.rgba[at + 1] !== background[1] ||
          picture.rgba[at + 2] !== background[2])
        ++count;
    }
  return count;
}

// The desktop's dxtest-render with these arguments, the HUD drawn: its last picture.
export async function renderNatively(renderArguments) {
  const folder = await mkdtemp(join(tmpdir(), 'dxtest-render-'));
  try {
    const picture = join(folder, 'picture.png');
    await promisify(execFile)(kRender, [...renderArguments, '--hud', '--png', picture,
                                        '--font', join(dirname(kRender), 'font.mtx')],
                              { env: { ...process.env, DXTEST_LOG_DIR: folder } });
    return decodePng(await readFile(picture));
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

// The pixels in which two pictures differ below the HUD's first line (its figures are timings) and
// above the row bottom (the HUD's second line counts the frames).
export async function differencesBelowTheHudLine(shown, expected, bottom = kHeight) {
  assert.deepEqual([shown.width, shown.height], [kWidth, kHeight], 'the backing store is 640 x 480');
  assert.deepEqual([expected.width, expected.height], [kWidth, kHeight]);
  const skipRows = await hudLineHeight();
  const differences = [];
  for (let y = skipRows; y < bottom; ++y)
    for (let x = 0; x < kWidth; ++x)
      for (let channel = 0; channel < 4; ++channel) {
        const at = (y * kWidth + x) * 4 + channel;
        if (shown.rgba[at] !== expected.rgba[at]) {
          differences.push(`(${x}, ${y}) channel ${channel}: ${shown.rgba[at]} instead of ${expected.rgba[at]}`);
          break;
        }
      }
  return differences;
}

// Asserts that two pictures are equal below the HUD's first line.
export async function assertSamePicture(shown, expected, what) {
  const differences = await differencesBelowTheHudLine(shown, expected);
  assert.equal(differences.length, 0,
               `${what}: ${differences.length} pixels differ below the HUD's first line, first: ` +
               differences.slice(0, 5).join('; '));
}
