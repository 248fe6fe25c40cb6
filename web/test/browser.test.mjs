// The page in a real browser: Debian's Chromium driven by playwright-core against the built site
// served on 127.0.0.1 (see page-support.mjs for the paths). Run by `make test-web`.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { describe, test } from 'node:test';

import { differencesBelowTheHudLine, kHeight, kTestTime, kWidth, openPageAt, readCanvas, renderNatively,
         useBrowser, waitForState } from './page-support.mjs';

let siteUrl;
let context;
useBrowser(browser => ({ context, siteUrl } = browser));

function openPage(query = '') {
  return openPageAt(context, `${siteUrl}index.html${query}`);
}

function pageState(page) {
  return page.evaluate(() => document.documentElement.dataset.dxtest);
}

function renderOnDesktop(seed, frames, extraArguments = []) {
  return renderNatively(['--seed', String(seed), '--frames', String(frames), ...extraArguments]);
}

// How many pixels of the canvas's middle (the border and the HUD left out) are not the background,
// the colour of the middle's top-left corner.
function pixelsOffTheBackground(picture) {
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

describe('the page', () => {
  test('after N frames of seed S the canvas holds dxtest-render\'s picture, pixel for pixel', kTestTime, async () => {
    const [seed, frames] = [42, 90];
    const { page, check } = await openPage(`?seed=${seed}&frames=${frames}`);
    await waitForState(page, 'ended');
    assert.deepEqual(await page.evaluate(() => [window.dxtest.frames, window.dxtest.exitCode]), [frames, 0]);

    const differences = await differencesBelowTheHudLine(await readCanvas(page), await renderOnDesktop(seed, frames));
    assert.equal(differences.length, 0,
                 `${differences.length} pixels differ below the HUD's first line, first: ${differences.slice(0, 5).join('; ')}`);
    check();
    await page.close();
  });

  test('?text= spells the given text as dxtest-render --text does, pixel for pixel', kTestTime, async () => {
    const [seed, frames, text] = [5, 40, 'Grüße, Welt! €'];
    const { page, check } = await openPage(`?seed=${seed}&frames=${frames}&text=${encodeURIComponent(text)}`);
    await waitForState(page, 'ended');
    assert.deepEqual(await page.evaluate(() => [window.dxtest.frames, window.dxtest.exitCode]), [frames, 0]);
    const shown = await readCanvas(page);
    const differences = await differencesBelowTheHudLine(shown, await renderOnDesktop(seed, frames, ['--text', text]));
    assert.equal(differences.length, 0,
                 `${differences.length} pixels differ below the HUD's first line, first: ${differences.slice(0, 5).join('; ')}`);
    const title = await renderOnDesktop(seed, frames);
    assert.notEqual((await differencesBelowTheHudLine(shown, title)).length, 0, 'the text is not the usual title');
    check();
    await page.close();
  });

  test('a ?text= the title cannot spell is refused before the program starts', kTestTime, async () => {
    for (const [text, mentioned] of [['Pfeil →', 'U+2192'], ['x'.repeat(96), '96 letters']]) {
      const page = await context.newPage();
      await page.goto(`${siteUrl}index.html?text=${encodeURIComponent(text)}`);
      await waitForState(page, 'ended');
      assert.ok(await page.locator('#error-box').isVisible(), 'the refusal is shown');
      assert.ok((await page.textContent('#error-text')).includes(mentioned), await page.textContent('#error-text'));
      assert.deepEqual(await page.evaluate(() => [window.dxtest.frames, window.dxtest.exitCode]), [0, 2]);
      await page.close();
    }
  });

  test('?sandbox starts empty, a typed letter drops a mass, and Tab shows the title', kTestTime, async () => {
    const { page, check } = await openPage('?sandbox&seed=9');
    await waitForState(page, 'running');
    await page.waitForFunction(() => window.dxtest.frames >= 5);
    // The cursor mark, a cross of 4-pixel arms inside the brush's rim (radius 6), is all there is
    // in the empty sandbox.
    const kCursorMark = 49;
    assert.equal(pixelsOffTheBackground(await readCanvas(page)), kCursorMark, 'the sandbox starts empty');

    await page.keyboard.press('W');
    await page.waitForFunction(frames => window.dxtest.frames >= frames, (await page.evaluate(() => window.dxtest.frames)) + 5);
    const withLetter = pixelsOffTheBackground(await readCanvas(page));
    assert.ok(withLetter > kCursorMark + 50, `a letter mass is drawn (${withLetter} pixels)`);

    await page.keyboard.press('Backspace');
    await page.waitForFunction(frames => window.dxtest.frames >= frames, (await page.evaluate(() => window.dxtest.frames)) + 5);
    assert.equal(pixelsOffTheBackground(await readCanvas(page)), kCursorMark, 'Backspace removes it again');

    await page.keyboard.press('Tab');
    await page.waitForFunction(frames => window.dxtest.frames >= frames, (await page.evaluate(() => window.dxtest.frames)) + 5);
    assert.ok(pixelsOffTheBackground(await readCanvas(page)) > 1000, 'Tab shows the title\'s letters');
    assert.equal(await pageState(page), 'running');
    check();
    await page.close();
  });

  test('Esc ends a running page, which offers to start again with its logs kept', kTestTime, async () => {
    const { page, check } = await openPage('?seed=7');
    await waitForState(page, 'running');
    await page.waitForFunction(() => window.dxtest.frames >= 10);
    await page.keyboard.press('Escape');
    await waitForState(page, 'ended', 30000);
    assert.equal(await page.evaluate(() => window.dxtest.exitCode), 0);
    assert.ok(await page.locator('#ended').isVisible(), 'the page says the program has ended');

    await page.click('#restart');
    await waitForState(page, 'running');
    await page.waitForFunction(() => window.dxtest.frames >= 5);
    await page.keyboard.press('Escape');
    await waitForState(page, 'ended', 30000);

    const [download] = await Promise.all([page.waitForEvent('download'),
                                          page.click('button.download[data-file="fehler.txt"]')]);
    assert.equal(download.suggestedFilename(), 'fehler.txt');
    const log = await readFile(await download.path(), 'latin1');
    assert.equal(log.split('Programm wurde gestartet.').length - 1, 2, 'both runs are in the log:\n' + log);
    assert.match(log, /InitAll\r\n/);
    check();
    await page.close();
  });

  test('without the glyph file the page shows the run-time error box and ends', kTestTime, async () => {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', error => errors.push(error.message));
    await page.route('**/font.mtx', route => route.fulfill({ status: 404, body: 'Not found' }));
    await page.goto(`${siteUrl}index.html?seed=1`);
    await waitForState(page, 'ended');
    assert.equal(await page.evaluate(() => window.dxtest.exitCode), 217);
    assert.ok(await page.locator('#error-box').isVisible(), 'the error box is shown');
    assert.equal(await page.textContent('#error-title'), 'Error');
    assert.equal(await page.textContent('#error-text'), 'Runtime error 217 at 00000000');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a malformed URL parameter is reported, not guessed at', kTestTime, async () => {
    const page = await context.newPage();
    await page.goto(`${siteUrl}index.html?seed=12x`);
    await waitForState(page, 'ended');
    assert.match(await page.textContent('#error-text'), /seed=12x/);
    assert.equal(await page.evaluate(() => window.dxtest.frames), 0);
    await page.close();
  });

  test('frame rate', kTestTime, async t => {
    const { page, check } = await openPage('?seed=3');
    await waitForState(page, 'running');
    await page.waitForFunction(() => window.dxtest.frames >= 30);
    const first = await page.evaluate(() => ({ ...window.dxtest, at: performance.now() }));
    await page.waitForTimeout(3000);
    const last = await page.evaluate(() => ({ ...window.dxtest, at: performance.now() }));
    const frames = last.frames - first.frames;
    const perSecond = frames / ((last.at - first.at) / 1000);
    const work = (last.frameMilliseconds - first.frameMilliseconds) / frames;
    const report = `${perSecond.toFixed(1)} frames per second on the display's clock; ` +
                   `${work.toFixed(3)} ms of work a frame (${Math.round(1000 / work)} per second uncapped)`;
    t.diagnostic(report);
    console.log(`frame rate: ${report}`);
    assert.ok(frames > 0, 'frames ran');
    assert.equal(await pageState(page), 'running');
    check();
    await page.close();
  });
});
