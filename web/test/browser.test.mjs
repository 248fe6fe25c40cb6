// The page in a real browser: Debian's Chromium driven by playwright-core against the built site
// served on 127.0.0.1 (the paths: page-support.mjs). Run by `make test-web`.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { serve } from '../serve.mjs';
import { measureRestarts } from './page-memory.mjs';
import { differencesBelowTheHudLine, hudLineHeight, kHeight, kOffscreenOff, kRepository, kSite, kTestTime, kWidth, launch,
         openPageAt, pixelsOffTheBackground, readCanvas, renderNatively, useSite, waitForState } from './page-support.mjs';

let siteUrl;
let context;
useSite(site => ({ siteUrl, context } = site));

// A new page that records every page error and console error; check() asserts there were none.
function openPage(query = '', { inContext = context, url = siteUrl, prepare = null } = {}) {
  return openPageAt(inContext, `${url}index.html${query}`, prepare);
}

function pageState(page) {
  return page.evaluate(() => document.documentElement.dataset.dxtest);
}

function renderOnDesktop(seed, frames, extraArguments = []) {
  return renderNatively(['--seed', String(seed), '--frames', String(frames), ...extraArguments]);
}

function colourAt(picture, x, y) {
  const at = (y * kWidth + x) * 4;
  return Array.from(picture.rgba.subarray(at, at + 3));
}

// Waits until the program has run count more frames, so that input given before has been taken.
async function framesLater(page, count = 5) {
  const now = await page.evaluate(() => window.dxtest.frames);
  await page.waitForFunction(frames => window.dxtest.frames >= frames, now + count);
}

// Where picture pixel (x, y) is on the page, in CSS pixels: its middle.
function clientPoint(page, x, y) {
  return page.evaluate(([x, y, width, height]) => {
    const box = document.getElementById('screen').getBoundingClientRect();
    return { x: box.left + (x + 0.5) * box.width / width, y: box.top + (y + 0.5) * box.height / height };
  }, [x, y, kWidth, kHeight]);
}

// The last column (0..59) of a glyph of the glyph file that holds a covered cell: 60 x 60 bytes a
// glyph, column after column.
async function lastColumnOfGlyph(character) {
  const glyphs = await readFile(join(kRepository, 'data/font.mtx'));
  const glyph = glyphs.subarray(character.charCodeAt(0) * 3600, (character.charCodeAt(0) + 1) * 3600);
  for (let column = 59; column >= 0; --column)
    if (glyph.subarray(column * 60, column * 60 + 60).some(cell => cell !== 0))
      return column;
  return null;
}

// The last column in which two pictures differ between the rows top and bottom (exclusive).
function lastDifferentColumn(one, other, top, bottom) {
  for (let x = kWidth - 1; x >= 0; --x)
    for (let y = top; y < bottom; ++y)
      if (colourAt(one, x, y).some((value, channel) => value !== colourAt(other, x, y)[channel]))
        return x;
  return null;
}

// The cursor mark, a cross of 4-pixel arms inside the brush's rim (radius 6), is all there is in the
// empty sandbox.
const kCursorMark = 49;


describe('the page', () => {
  // WebGL colours the picture's words in a shader; the 2D canvas (?canvas=2d, as where a browser has
  // no WebGL 2) takes the program's RGBA bytes: both show the renderer's colours exactly.
  for (const [drawing, query] of [['webgl', ''], ['2d', '&canvas=2d']])
  test(`after N frames of seed S the canvas holds dxtest-render's picture, pixel for pixel (${drawing})`, kTestTime,
       async () => {
    const [seed, frames] = [42, 90];
    const { page, check } = await openPage(`?seed=${seed}&frames=${frames}${query}`);
    await waitForState(page, 'ended');
    assert.deepEqual(await page.evaluate(() => [window.dxtest.frames, window.dxtest.exitCode]), [frames, 0]);
    assert.equal(await page.evaluate(() => window.dxtestPage.drawing), drawing);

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

    await page.click('#menu-button');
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
    await page.route('**/font.mtx.gz?*', route => route.fulfill({ status: 404, body: 'Not found' }));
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
    assert.match(await page.textContent('#error-text'), /seed=“12x”/);
    assert.equal(await page.evaluate(() => window.dxtest.frames), 0);
    await page.close();
  });

  // The suite runs twice (make test-web): as the browser can, and without OffscreenCanvas.
  test(`the program runs ${kOffscreenOff ? 'on the page\'s thread without OffscreenCanvas' : 'in a worker'}`, kTestTime,
       async () => {
    const { page, check } = await openPage('?seed=3');
    await waitForState(page, 'running');
    assert.equal(await page.evaluate(() => window.dxtestPage.inWorker), !kOffscreenOff);
    // The worker's program is not on the page: no module's memory grows on its thread.
    assert.equal(await page.evaluate(() => typeof window.createDxtest), kOffscreenOff ? 'function' : 'undefined');
    check();
    await page.close();
  });

  // A key pressed and let go between two frames is one press: the flow stands after one tap of
  // Pause and goes again after the second; the input goes to the program before the next frame.
  test('a quick tap between two frames is one press, taken by the next frame', kTestTime, async () => {
    const { page, check } = await openPage('?sandbox&seed=9');
    await waitForState(page, 'running');
    await framesLater(page);
    const tap = () => page.evaluate(() => {
      const canvas = document.getElementById('screen');
      for (const type of ['keydown', 'keyup'])
        canvas.dispatchEvent(new KeyboardEvent(type, { key: 'Pause', code: 'Pause', bubbles: true, cancelable: true }));
    });
    for (const pressed of ['true', 'false', 'true']) {
      await tap();
      await framesLater(page, 3);
      assert.equal(await page.getAttribute('#pause', 'aria-pressed'), pressed, `the flow stands: ${pressed}`);
    }
    check();
    await page.close();
  });

  // Each frame puts only the rows that changed; a canvas the browser cleared must get the rest back.
  // (In a worker the canvas is the worker's: the page cannot clear it.)
  test('a 2D canvas cleared by the browser gets the whole picture back, not only the rows that change',
       { ...kTestTime, skip: kOffscreenOff ? false : 'the canvas is the worker\'s' }, async () => {
    const { page, check } = await openPage('?seed=3&canvas=2d');
    await waitForState(page, 'running');
    await framesLater(page);
    // One task: no frame runs between the clearing, the event and the reading.
    const bottomRow = await page.evaluate(width => {
      const canvas = document.getElementById('screen');
      const context = canvas.getContext('2d');
      context.fillStyle = '#ff00ff';
      context.fillRect(0, 0, canvas.width, canvas.height);
      canvas.dispatchEvent(new Event('contextrestored'));
      return Array.from(context.getImageData(0, canvas.height - 2, width, 1).data);
    }, kWidth);
    // The row above the border: the background all along, so no frame puts it again by itself.
    for (let x = 1; x < kWidth - 1; ++x)
      assert.notDeepEqual(bottomRow.slice(x * 4, x * 4 + 3), [255, 0, 255], `pixel ${x} of the row is back`);
    check();
    await page.close();
  });

  // Loses the page's WebGL context and restores it, once the loss's own event is over; with
  // growMemory the module's memory grows while it is lost (a large replay is checked).
  function loseWebGlContext(page, growMemory) {
    return page.evaluate(grow => new Promise(restored => {
      const canvas = document.getElementById('screen');
      const losing = canvas.getContext('webgl2').getExtension('WEBGL_lose_context');
      canvas.addEventListener('webglcontextlost', async () => {
        if (grow)
          await window.dxtestPage.checkReplay(new Uint8Array(64 * 1024 * 1024));
        setTimeout(() => losing.restoreContext());
      }, { once: true });
      canvas.addEventListener('webglcontextrestored', () => setTimeout(restored), { once: true });
      losing.loseContext();
    }), growMemory);
  }

  // A lost WebGL context takes its textures with it: once it is back, the whole picture is put
  // again at once; where the module's memory grew meanwhile (the old view of it is gone), with the
  // next frame.
  for (const growMemory of [false, true])
  test(`a WebGL canvas whose context was lost gets the whole picture back${growMemory ? ', also after the module\'s memory grew' : ''}`,
       { ...kTestTime, skip: kOffscreenOff ? false : 'the canvas is the worker\'s' }, async () => {
    const { page, check } = await openPage('?seed=3');
    await waitForState(page, 'running');
    await framesLater(page);
    await page.click('#pause'); // the title holds: no frame puts a row again by itself
    await page.waitForFunction(() => new Promise(settled => {
      const frames = window.dxtest.frames;
      setTimeout(() => settled(window.dxtest.frames === frames), 100);
    }));
    const before = growMemory ? null : await readCanvas(page);
    await loseWebGlContext(page, growMemory);
    if (growMemory) {
      await page.click('#pause');
      await framesLater(page, 3);
      const picture = await readCanvas(page);
      // The right half of the row above the bottom border: the background, which no frame puts again.
      for (let x = kWidth / 2; x < kWidth - 1; ++x)
        assert.notDeepEqual(colourAt(picture, x, kHeight - 2), [0, 0, 0], `pixel ${x} of the row is back`);
    } else {
      const after = await readCanvas(page);
      assert.equal(Buffer.compare(Buffer.from(after.rgba), Buffer.from(before.rgba)), 0, 'the same picture as before the loss');
      assert.ok(pixelsOffTheBackground(after) > 0, 'the letters are there');
    }
    check();
    await page.close();
  });

  // The frame rate itself follows the machine: `make bench-web` measures it. What holds anywhere is
  // that the program runs exactly one frame in every animation frame the browser gives the page,
  // but for the ones the page lets pass, and counts, while a busy worker is still on the frames
  // asked for before.
  test('one program frame to each of the display\'s frames, none skipped or doubled', kTestTime, async () => {
    const { page, check } = await openPage('?seed=3');
    await waitForState(page, 'running');
    await page.evaluate(() => {
      window.displayFrames = 0;
      const tick = () => {
        ++window.displayFrames;
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    await framesLater(page, 2);
    const sample = () => page.evaluate(() => [window.dxtest.frames, window.dxtest.framesWaited, window.displayFrames]);
    const [framesBefore, waitedBefore, displayBefore] = await sample();
    await page.waitForFunction(wanted => window.displayFrames >= wanted, displayBefore + 120);
    const [framesAfter, waitedAfter, displayAfter] = await sample();
    assert.equal(framesAfter - framesBefore + waitedAfter - waitedBefore, displayAfter - displayBefore,
                 'frames run and frames waited for against frames displayed');
    // A worker that kept up with the display most of the time: a skipped frame is the exception.
    assert.ok(waitedAfter - waitedBefore <= 60, `${waitedAfter - waitedBefore} of 120 display frames passed without a program frame`);
    assert.equal(await pageState(page), 'running');
    check();
    await page.close();
  });

  test('the picture has the keys only while it has the focus, and Shift+Tab leads out of it', kTestTime, async () => {
    const { page, check } = await openPage('?sandbox&seed=9');
    await waitForState(page, 'running');
    await framesLater(page);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the picture has the focus at first');
    await page.keyboard.press('Shift+Tab');
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'screen', 'Shift+Tab left the picture');

    // The toolbar is one Tab stop: from the scene switch the arrows move on and back, Tab leaves it;
    // Enter and Space work the buttons while the demo runs.
    await page.focus('#scene');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'pause', 'the arrow moved the focus on');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'typing', 'Tab left the toolbar');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'pause', 'Shift+Tab came back where it was');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'scene');
    await page.keyboard.press('Enter');
    await framesLater(page);
    assert.ok(pixelsOffTheBackground(await readCanvas(page)) > 1000, 'Enter on the switch shows the title');
    assert.equal(await page.textContent('#scene'), 'Sandbox', 'the switch names the other scene');
    // In the title the sandbox's group is hidden and Step disabled: the arrows pass over both.
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'replay-share',
                 'the arrows skipped the hidden sandbox tools and the disabled Step');
    await page.keyboard.press('Home');
    await page.keyboard.press('Space');
    await framesLater(page);
    assert.equal(pixelsOffTheBackground(await readCanvas(page)), kCursorMark, 'Space on the switch shows the sandbox again');
    // Letters typed outside the picture drop nothing.
    await page.keyboard.press('W');
    await framesLater(page);
    assert.equal(pixelsOffTheBackground(await readCanvas(page)), kCursorMark, 'a key outside the picture reached the program');
    assert.equal(await pageState(page), 'running');
    check();
    await page.close();
  });

  test('the browser keeps its own keys; the program takes its own in the picture', kTestTime, async () => {
    const { page, check } = await openPage('?sandbox&seed=9');
    await waitForState(page, 'running');
    const cases = [
      [{ key: 'F5', code: 'F5' }, false],
      [{ key: 'F6', code: 'F6' }, false],
      [{ key: 'F11', code: 'F11' }, false],
      [{ key: 'ArrowLeft', code: 'ArrowLeft', altKey: true }, false],
      [{ key: 'l', code: 'KeyL', ctrlKey: true }, false],
      [{ key: 't', code: 'KeyT', metaKey: true }, false],
      [{ key: 'Tab', code: 'Tab', shiftKey: true }, false],
      [{ key: 'Tab', code: 'Tab' }, true],
      [{ key: ' ', code: 'Space' }, true],
      [{ key: 'ArrowDown', code: 'ArrowDown' }, true],
      [{ key: 'z', code: 'KeyZ', ctrlKey: true }, true],
      [{ key: 'y', code: 'KeyY', ctrlKey: true }, true],
      [{ key: 'Z', code: 'KeyZ', ctrlKey: true, shiftKey: true }, true],
      // The sandbox's Ctrl shortcuts come from its key table: Ctrl+Shift+Y redoes there too.
      [{ key: 'Y', code: 'KeyY', ctrlKey: true, shiftKey: true }, true],
      [{ key: 'x', code: 'KeyX', ctrlKey: true }, false],
      [{ key: 'z', code: 'KeyZ', ctrlKey: true, metaKey: true }, false],
      [{ key: '€', code: 'KeyE', ctrlKey: true, altKey: true }, true],
    ];
    for (const [init, taken] of cases) {
      const prevented = await page.evaluate(init => {
        const canvas = document.getElementById('screen');
        const down = !canvas.dispatchEvent(new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true }));
        canvas.dispatchEvent(new KeyboardEvent('keyup', { ...init, bubbles: true, cancelable: true }));
        return down;
      }, init);
      assert.equal(prevented, taken, `${JSON.stringify(init)} ${taken ? 'is' : 'is not'} the program's`);
    }
    check();
    await page.close();
  });

  test('a character typed with AltGr (reported as Ctrl and Alt) drops its letter', kTestTime, async () => {
    const { page, check } = await openPage('?sandbox&seed=9');
    await waitForState(page, 'running');
    await framesLater(page);
    assert.equal(pixelsOffTheBackground(await readCanvas(page)), kCursorMark);
    // As Chrome on Windows reports AltGr+E on a German keyboard: Ctrl and Alt held, the key typing "€".
    const cdp = await context.newCDPSession(page);
    const kAlt = 1;
    const kCtrl = 2;
    const key = (type, code, key, modifiers, more = {}) =>
      cdp.send('Input.dispatchKeyEvent', { type, code, key, modifiers, ...more });
    await key('rawKeyDown', 'ControlLeft', 'Control', kCtrl, { windowsVirtualKeyCode: 17 });
    await key('rawKeyDown', 'AltRight', 'AltGraph', kCtrl | kAlt, { windowsVirtualKeyCode: 18 });
    await key('keyDown', 'KeyE', '€', kCtrl | kAlt, { text: '€', windowsVirtualKeyCode: 69 });
    await key('keyUp', 'KeyE', '€', kCtrl | kAlt, { windowsVirtualKeyCode: 69 });
    await key('keyUp', 'AltRight', 'AltGraph', kCtrl, { windowsVirtualKeyCode: 18 });
    await key('keyUp', 'ControlLeft', 'Control', 0, { windowsVirtualKeyCode: 17 });
    await framesLater(page);
    const withLetter = pixelsOffTheBackground(await readCanvas(page));
    assert.ok(withLetter > kCursorMark + 50, `the € mass is drawn (${withLetter} pixels)`);
    check();
    await page.close();
  });

  test('a refused URL parameter shows its exit code and starts again without the parameters', kTestTime, async () => {
    // No server takes a request line of 100,000 characters: the browser gets the page from the test.
    // (Debian's Chromium 156 never finishes loading an address of a million characters or more.)
    const servedHere = page => page.route(url => url.pathname.endsWith('/index.html'),
                                          route => route.fulfill({ path: join(kSite, 'index.html') }));
    for (const [query, mentioned, prepare] of [['?seed=-1', 'seed=“-1”'], ['?frames=0', 'frames=“0”'],
                                               ['?sandbox=no', 'sandbox=“no”'],
                                               [`?text=${'x'.repeat(100000)}`, '100000 characters', servedHere]]) {
      const { page, check } = await openPage(query, { prepare });
      await waitForState(page, 'ended');
      assert.ok((await page.textContent('#error-text')).includes(mentioned), await page.textContent('#error-text'));
      assert.equal(await page.evaluate(() => window.dxtest.exitCode), 2);
      assert.match(await page.textContent('#status'), /Exit code 2\./);
      await page.click('#error-box button');
      assert.ok(await page.locator('#restart').isVisible(), 'Start again is offered');
      assert.equal(await page.textContent('#restart'), 'Start again');
      await page.click('#restart');
      await waitForState(page, 'running');
      assert.equal(await page.evaluate(() => location.search), '', 'started without the parameters');
      check();
      await page.close();
    }
  });

  test('a page that cannot load its program says why in a plain sentence', kTestTime, async () => {
    const cases = [
      ['a missing dxtest.wasm', page => page.route('**/dxtest.wasm?*', route => route.fulfill({ status: 404, body: 'Not found' })),
       `${siteUrl}index.html`, /dxtest\.wasm could not be loaded: the server answered 404/, true],
      // The program's files are fetched where it runs: in the worker, which the routes reach too.
      ['no answer for dxtest.wasm', page => page.route('**/dxtest.wasm?*', route => route.abort()),
       `${siteUrl}index.html`, /dxtest\.wasm could not be loaded: the server did not answer/, true],
      ['a missing dxtest-engine.js', page => page.route('**/dxtest-engine.js?*', route => route.fulfill({ status: 404, body: 'Not found' })),
       `${siteUrl}index.html`, /dxtest-engine\.js could not be loaded/, true],
      ['no WebAssembly', page => page.addInitScript(() => { delete window.WebAssembly; }),
       `${siteUrl}index.html`, /cannot run WebAssembly/, false],
      ['the file system', () => {}, pathToFileURL(join(kSite, 'index.html')).href, /opened from the file system/, false],
    ];
    for (const [name, prepare, url, sentence, canRestart] of cases) {
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', error => errors.push(error.message));
      await prepare(page);
      await page.goto(url);
      await waitForState(page, 'ended');
      const text = await page.textContent('#error-text');
      assert.match(text, sentence, name);
      assert.doesNotMatch(text, /Aborted|ASSERTIONS/, name);
      assert.equal(await page.evaluate(() => window.dxtest.exitCode), 1, name);
      assert.match(await page.textContent('#status'), /Exit code 1\./, name);
      assert.equal(await page.locator('#restart').isVisible(), canRestart, `${name}: Start again`);
      assert.deepEqual(errors, [], name);
      await page.close();
    }
  });

  test('the page names its parts for screen readers and counts one frame as one', kTestTime, async () => {
    const { page, check } = await openPage('?seed=1&frames=1');
    await waitForState(page, 'ended');
    assert.equal(await page.textContent('#status'), 'Ended after 1 frame. Exit code 0.');
    assert.equal(await page.getAttribute('#status', 'role'), 'status');
    assert.equal(await page.getAttribute('#screen', 'role'), 'img');
    assert.ok(await page.getAttribute('#screen', 'aria-label'));
    assert.equal(await page.getAttribute('#error-box', 'aria-labelledby'), 'error-title');
    check();
    await page.close();
  });
});

// Each restart once compiled the program anew and fetched the glyph file again, and the renderer
// kept about 1 MiB of every one: 55 MiB over 50 restarts.
test('the renderer\'s memory stays flat over 50 restarts', kTestTime, async () => {
  const samples = await measureRestarts(kSite, 50, 0, () => {});
  const settled = samples.find(({ label }) => label === 'restarts 10').mib;
  const last = samples.at(-1).mib;
  assert.ok(last - settled < 12, `from restart 10 to 50 the renderer grew ${(last - settled).toFixed(1)} MiB: ` +
                                 samples.map(({ label, mib }) => `${label}: ${mib.toFixed(1)}`).join(', '));
});

describe('the page on a phone', () => {
  let phone;

  before(async () => {
    phone = await launch({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  });

  after(async () => {
    await phone?.close();
  });

  test('the picture takes the room it has, with its aspect kept, and every control is a finger\'s size', kTestTime, async () => {
    const cases = [
      // [name, browser, viewport or null for the phone's, what the picture's width must be]
      ['a phone', () => phone, null, width => width >= 360],
      ['a small window', () => context, { width: 640, height: 400 }, width => width < 640],
      ['a large window', () => context, { width: 1440, height: 1100 }, width => width % 640 === 0],
    ];
    for (const [name, browser, viewport, widthFits] of cases) {
      const page = await browser().newPage();
      if (viewport)
        await page.setViewportSize(viewport);
      await page.goto(`${siteUrl}index.html?sandbox&seed=1`);
      await waitForState(page, 'running');
      const layout = await page.evaluate(() => {
        const box = document.getElementById('screen').getBoundingClientRect();
        const shown = element => element.getClientRects().length > 0;
        return {
          picture: { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height },
          viewport: { width: innerWidth, height: innerHeight },
          controls: [...document.querySelectorAll('button, input')].filter(shown)
                        .map(element => [element.id || element.textContent, element.getBoundingClientRect().height]),
        };
      });
      const { picture, viewport: room } = layout;
      assert.ok(widthFits(picture.width), `${name}: the picture is ${picture.width} CSS pixels wide`);
      assert.ok(Math.abs(picture.width * 3 - picture.height * 4) < 1, `${name}: 4:3 (${picture.width} x ${picture.height})`);
      assert.ok(picture.left >= 0 && picture.top >= 0 && picture.right <= room.width + 0.01 && picture.bottom <= room.height + 0.01,
                `${name}: the whole picture is in view: ${JSON.stringify(layout.picture)} in ${JSON.stringify(room)}`);
      const small = layout.controls.filter(([, height]) => height < 44);
      assert.deepEqual(small, [], `${name}: controls under 44 CSS pixels`);
      assert.ok(layout.controls.length >= 12, `${name}: the toolbar is there`);
      await page.close();
    }
  });

  test('a finger pours along its path, one finger at a time', kTestTime, async () => {
    const { page, check } = await openPage('?sandbox&seed=11', { inContext: phone });
    await waitForState(page, 'running');
    // The flow stands: what is poured stays where it fell.
    await page.tap('#pause');
    await framesLater(page);
    const cdp = await phone.newCDPSession(page);
    const touch = (type, touchPoints) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
    const path = Array.from({ length: 9 }, (_, step) => [120 + 50 * step, 240]);
    const second = { ...(await clientPoint(page, 320, 400)), id: 2 };
    await touch('touchStart', [{ ...(await clientPoint(page, ...path[0])), id: 1 }]);
    await framesLater(page, 2);
    for (const point of path.slice(1)) {
      // A second finger comes down at the first move and stays: it pours nothing.
      await touch(point === path[1] ? 'touchStart' : 'touchMove', [{ ...(await clientPoint(page, ...point)), id: 1 }, second]);
      await framesLater(page, 2);
    }
    await touch('touchEnd', []);
    await framesLater(page);
    const picture = await readCanvas(page);
    const background = colourAt(picture, 600, 100);
    for (const [x, y] of path.slice(0, -1))
      assert.notDeepEqual(colourAt(picture, x, y), background, `poured at (${x}, ${y})`);
    for (const [x, y] of [[320, 400], [320, 150], [70, 240]])
      assert.deepEqual(colourAt(picture, x, y), background, `nothing at (${x}, ${y})`);
    check();
    await page.close();
  });

  test('by touch the colour list colours a pour, Erase cuts it along a drag and Remove this takes it away', kTestTime, async () => {
    const { page, check } = await openPage('?sandbox&seed=13', { inContext: phone });
    await waitForState(page, 'running');
    await page.tap('#pause');
    await framesLater(page);
    const cdp = await phone.newCDPSession(page);
    const touch = (type, touchPoints) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
    // One finger from one picture point to the next, a few frames at each.
    const drag = async (...points) => {
      await touch('touchStart', [{ ...(await clientPoint(page, ...points[0])), id: 1 }]);
      await framesLater(page, 2);
      for (const point of points.slice(1)) {
        await touch('touchMove', [{ ...(await clientPoint(page, ...point)), id: 1 }]);
        await framesLater(page, 2);
      }
      await touch('touchEnd', []);
      await framesLater(page);
    };

    await page.selectOption('#colour', '1'); // red
    await framesLater(page);
    await drag([100, 200], [400, 200]);
    const poured = await readCanvas(page);
    const background = colourAt(poured, 600, 100);
    const [red, green, blue] = colourAt(poured, 250, 200);
    assert.ok(red > green && red > blue, `the pour is red: ${[red, green, blue]}`);

    await page.tap('#tool-erase');
    assert.equal(await page.getAttribute('#tool-erase', 'aria-pressed'), 'true');
    await drag([250, 150], [250, 250]);
    const cut = await readCanvas(page);
    assert.deepEqual(colourAt(cut, 250, 200), background, 'erased where the finger passed');
    for (const x of [140, 360])
      assert.deepEqual(colourAt(cut, x, 200), colourAt(poured, x, 200), `the mass stays at (${x}, 200)`);

    await page.tap('#tool-pick');
    assert.deepEqual([await page.getAttribute('#tool-erase', 'aria-pressed'), await page.getAttribute('#tool-pick', 'aria-pressed')],
                     ['false', 'true']);
    await drag([140, 200]);
    const removed = await readCanvas(page);
    for (const x of [130, 360])
      assert.deepEqual(colourAt(removed, x, 200), background, `both halves of the mass are gone: (${x}, 200)`);
    check();
    await page.close();
  });

  test('letters typed into the text field drop 30 columns apart, and Undo takes the last one back', kTestTime, async () => {
    const { page, check } = await openPage('?sandbox&seed=12', { inContext: phone });
    await waitForState(page, 'running');
    await page.tap('#pause');
    // The typing position starts where the pointer last moved.
    const start = await clientPoint(page, 60, 150);
    await page.mouse.move(start.x, start.y);
    await framesLater(page);
    await page.tap('#typing');
    await page.keyboard.type('Hall');
    await framesLater(page);
    const beforeLast = await readCanvas(page);
    await page.keyboard.type('o');
    await framesLater(page);
    assert.equal(await page.inputValue('#typing'), '', 'the field passes its letters on');
    // pictures[k]: the picture with the first 5 - k letters, taken back one by one by Undo.
    const pictures = [await readCanvas(page)];
    for (let undo = 0; undo < 5; ++undo) {
      await page.tap('#undo');
      await framesLater(page);
      pictures.push(await readCanvas(page));
    }
    const differences = await differencesBelowTheHudLine(pictures[1], beforeLast, kHeight - 2 * await hudLineHeight());
    assert.equal(differences.length, 0, `Undo restores the picture before the last letter: ${differences.slice(0, 5).join('; ')}`);
    // Each letter's own cells are those its Undo took away; its glyph's last column shows where it was dropped.
    const dropped = [];
    for (const [index, letter] of [...'Hallo'].entries()) {
      const lastColumn = lastDifferentColumn(pictures[4 - index], pictures[5 - index], 100, 300);
      assert.notEqual(lastColumn, null, `the letter ${letter} was dropped`);
      dropped.push(lastColumn - await lastColumnOfGlyph(letter));
    }
    assert.deepEqual(dropped, [60, 90, 120, 150, 180], 'the letters\' columns');
    check();
    await page.close();
  });

  test('once visited, the page loads and runs with the network gone', kTestTime, async () => {
    const own = await serve(kSite);
    const { page } = await openPage('?sandbox&seed=4', { inContext: phone, url: own.url });
    await waitForState(page, 'running');
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    own.server.closeAllConnections();
    await new Promise(done => own.server.close(done));
    await assert.rejects(fetch(own.url), 'the server is gone');
    await phone.setOffline(true);
    try {
      await page.reload();
      await waitForState(page, 'running');
      await framesLater(page, 10);
      assert.equal(pixelsOffTheBackground(await readCanvas(page)), kCursorMark, 'the sandbox runs');
      assert.equal(await page.evaluate(() => window.dxtest.exitCode), null);
    } finally {
      await phone.setOffline(false);
    }
    await page.close();
  });
});
