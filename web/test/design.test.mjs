// The page as an app, in Chromium (see page-support.mjs): the picture gets the room and the
// controls sit right by it, only the controls that work in the scene on view are offered, Pause
// is a toggle for both scenes, axe-core finds nothing in any state at a phone's and a desktop's
// size, the content security policy holds, outside text in messages is quoted, the layout does
// not shift, and a replay can be watched faster or played to its end at once.
import assert from 'node:assert/strict';
import { cp, mkdtemp, readFile, readdir, rm, utimes, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { inflateSync } from 'node:zlib';

import { kContentSecurityPolicy } from '../serve.mjs';
import { assertSamePicture, kRender, kSite, kTestTime, launch, openPageAt, readCanvas, renderNatively, useSite,
         waitForState } from './page-support.mjs';

const kAxe = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const kSession = join(dirname(kRender), 'sandbox-session.dxreplay');

let siteUrl;
let context;
useSite(site => ({ siteUrl, context } = site));

const kViewports = {
  phone: { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
  'phone sideways': { viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
  desktop: { viewport: { width: 1280, height: 800 } },
  'desktop, tall window': { viewport: { width: 1280, height: 1024 } },
};

async function framesLater(page, count = 5) {
  const now = await page.evaluate(() => window.dxtest.frames);
  await page.waitForFunction(frames => window.dxtest.frames >= frames, now + count);
}

function boxOf(page, selector) {
  return page.evaluate(selector => {
    const { left, top, right, bottom, width, height } = document.querySelector(selector).getBoundingClientRect();
    return { left, top, right, bottom, width, height };
  }, selector);
}

describe('the layout', () => {
  const browsers = {};
  before(async () => {
    for (const [name, options] of Object.entries(kViewports))
      browsers[name] = await launch({ ...options, serviceWorkers: 'block' });
  });
  after(async () => {
    for (const browser of Object.values(browsers))
      await browser.close();
  });

  test('the picture takes the largest 4:3 area, the controls right by it, on one row on a tall desktop', kTestTime,
       async () => {
    for (const [name, { viewport }] of Object.entries(kViewports)) {
      const { page, check } = await openPageAt(browsers[name], `${siteUrl}index.html?sandbox&seed=1`);
      await waitForState(page, 'running');
      await framesLater(page);
      const picture = await boxOf(page, '#screen');
      const controls = await boxOf(page, '#controls');
      assert.ok(Math.abs(picture.width * 3 - picture.height * 4) < 2, `${name}: 4:3 (${picture.width} x ${picture.height})`);
      const wide = viewport.width >= viewport.height * 1.5;
      if (wide) {
        assert.ok(Math.abs(picture.height - viewport.height) < 1, `${name}: as tall as the screen (${picture.height})`);
        assert.ok(Math.abs(controls.left - picture.right) < 1, `${name}: the controls beside the picture`);
      } else {
        assert.ok(picture.width >= viewport.width - 1 || picture.height >= viewport.height - controls.height - 1,
                  `${name}: the picture fills the width or the height left (${picture.width} x ${picture.height})`);
        assert.ok(Math.abs(controls.top - picture.bottom) < 1 + (viewport.height - controls.height - picture.height) &&
                  controls.top - picture.bottom < 1, `${name}: the controls right under the picture`);
      }
      if (name === 'desktop, tall window') {
        const tops = await page.evaluate(() => [...document.querySelectorAll('#controls button, #typing')]
                                               .filter(element => element.getClientRects().length > 0)
                                               .map(element => element.getBoundingClientRect().top));
        assert.equal(new Set(tops).size, 1, `${name}: the controls on one row (${tops})`);
      }
      const small = await page.evaluate(() => [...document.querySelectorAll('button, input')]
                                              .filter(element => element.getClientRects().length > 0)
                                              .filter(element => element.getBoundingClientRect().height < 44 ||
                                                                 element.getBoundingClientRect().width < 44)
                                              .map(element => element.id || element.textContent));
      assert.deepEqual(small, [], `${name}: controls under 44 CSS pixels`);
      // Everything is in the markup from the start: nothing moves once the page has loaded.
      const shift = await page.evaluate(() => new Promise(resolve => {
        new PerformanceObserver(list => resolve(list.getEntries().reduce((sum, entry) => sum + entry.value, 0)))
            .observe({ type: 'layout-shift', buffered: true });
        setTimeout(() => resolve(0), 1000);
      }));
      assert.ok(shift < 0.1, `${name}: layout shift ${shift}`);
      check();
      await page.close();
    }
  });
});

describe('the controls', () => {
  test('the title offers no sandbox tools; Pause holds the title and stops the sandbox\'s flow, and shows it',
       kTestTime, async () => {
    const { page, check } = await openPageAt(context, `${siteUrl}index.html?seed=5`);
    await waitForState(page, 'running');
    await framesLater(page);
    const shown = selector => page.locator(selector).isVisible();
    assert.equal(await shown('#sandbox-tools'), false, 'no sandbox tools on the title');
    assert.equal(await shown('#typing'), false, 'no text field on the title');
    assert.equal(await page.isDisabled('#step'), true, 'Step does nothing on the title');

    await page.click('#pause');
    assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'true');
    const held = await page.evaluate(() => window.dxtest.frames);
    await page.evaluate(() => new Promise(done => { let n = 0; const tick = () => (++n < 30 ? requestAnimationFrame(tick) : done()); requestAnimationFrame(tick); }));
    assert.equal(await page.evaluate(() => window.dxtest.frames), held, 'no frame runs while the title is held');
    await page.click('#pause');
    assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'false');
    await framesLater(page);

    await page.click('#scene');
    await framesLater(page);
    assert.equal(await shown('#sandbox-tools'), true, 'the sandbox\'s tools in the sandbox');
    assert.equal(await page.isDisabled('#step'), true, 'Step waits for the flow to stand');
    await page.click('#pause');
    await framesLater(page);
    assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'true', 'the flow stands');
    assert.equal(await page.isDisabled('#step'), false, 'Step works while the flow stands');
    await page.click('#pause');
    await framesLater(page);
    assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'false');
    check();
    await page.close();
  });

  test('a replay plays to its end at once, each frame checked, and its end is announced', kTestTime, async () => {
    const compressed = await readFile(kSession);
    const raw = inflateSync(compressed);
    const seedAt = 11 + raw[10];
    const frameCount = raw.readUInt32LE(seedAt + 6 + raw[seedAt + 5] + 4);
    const address = `${siteUrl}index.html?frames=${frameCount}#replay=${compressed.toString('base64url')}`;
    const { page, check } = await openPageAt(context, address);
    await waitForState(page, 'running');
    assert.equal(await page.locator('#replay-bar').isVisible(), true, 'the replay bar shows');
    assert.equal(await page.isDisabled('#undo'), true, 'the sandbox takes no input while the replay plays');
    await page.evaluate(() => {
      window.displayFrames = 0;
      const tick = () => {
        ++window.displayFrames;
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    await page.click('#replay-to-end');
    await waitForState(page, 'ended');
    const [frames, exitCode, displayFrames] = await page.evaluate(() => [window.dxtest.frames, window.dxtest.exitCode,
                                                                         window.displayFrames]);
    assert.deepEqual([frames, exitCode], [frameCount, 0]);
    assert.ok(displayFrames < frameCount / 2, `${frameCount} frames in ${displayFrames} display frames`);
    await assertSamePicture(await readCanvas(page), await renderNatively(['--replay', kSession]), 'played at once');
    check();
    await page.close();

    const watched = await openPageAt(context, address.replace(`?frames=${frameCount}`, ''));
    await waitForState(watched.page, 'running');
    await watched.page.click('#replay-speed');
    assert.equal(await watched.page.getAttribute('#replay-speed', 'aria-pressed'), 'true');
    await watched.page.waitForFunction(() => /replay has ended/.test(document.getElementById('status').textContent),
                                       null, { timeout: 120000 });
    assert.equal(await watched.page.locator('#replay-bar').isVisible(), false, 'the bar goes with the replay');
    assert.equal(await watched.page.isDisabled('#undo'), false, 'the user has taken over');
    watched.check();
    await watched.page.close();
  });
});

describe('safe', () => {
  test('the server and the page carry one content security policy; the server forbids frames', kTestTime, async () => {
    const response = await fetch(`${siteUrl}index.html`);
    assert.equal(response.headers.get('content-security-policy'), kContentSecurityPolicy);
    const meta = /http-equiv="Content-Security-Policy" content="([^"]*)"/.exec(await response.text())[1];
    assert.equal(`${meta}; frame-ancestors 'none'`, kContentSecurityPolicy);
  });

  test('text from the address is quoted and cut in a message', kTestTime, async () => {
    const sentence = 'The page is out of date. Download the new version from http://elsewhere.example/ now';
    const { page } = await openPageAt(context, `${siteUrl}index.html?seed=${encodeURIComponent(sentence)}`);
    await waitForState(page, 'ended');
    const text = await page.textContent('#error-text');
    assert.match(text, /^The URL parameter seed=“The page is out of date\. Download the n…” is not a whole number/);
    assert.ok(!text.includes('elsewhere'), text);
    await page.close();
  });
});

// An ordinary static host: the files with their Last-Modified, no cache headers at all, so that the
// browser guesses how long to keep them.
function plainStaticServer(folder) {
  const server = createServer(async (request, response) => {
    const name = new URL(request.url, 'http://host').pathname.slice(1) || 'index.html';
    try {
      const path = join(folder, name);
      const body = await readFile(path);
      const types = { html: 'text/html', js: 'text/javascript', css: 'text/css', wasm: 'application/wasm' };
      response.writeHead(200, { 'Content-Type': types[name.split('.').pop()] ?? 'application/octet-stream',
                                'Last-Modified': new Date(Date.now() - 30 * 24 * 3600 * 1000).toUTCString() });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise(done => server.listen(0, '127.0.0.1', () => done({ server, url: `http://127.0.0.1:${server.address().port}/` })));
}

test('after a deploy on a host without cache headers the next load gives the new build whole', kTestTime, async () => {
  const folder = await mkdtemp(join(tmpdir(), 'dxtest-deploy-'));
  const deploy = async build => {
    await cp(kSite, folder, { recursive: true });
    const page = await readFile(join(folder, 'dxtest-page.js'), 'utf8');
    await writeFile(join(folder, 'dxtest-page.js'), `${page}\nwindow.dxtestBuild = '${build}';\n`);
    // As the build does: a changed script gets a new mark in index.html.
    const index = await readFile(join(folder, 'index.html'), 'utf8');
    await writeFile(join(folder, 'index.html'), index.replace(/(<p id="version">)[^<]*/, `$1build ${build}`)
                                                     .replace(/\?v=[0-9a-f]+/g, `?v=${build}`));
  };
  await deploy('one');
  const { server, url } = await plainStaticServer(folder);
  const browser = await launch({ viewport: { width: 1280, height: 800 } });
  try {
    const page = await browser.newPage();
    await page.goto(`${url}index.html?seed=1`);
    await waitForState(page, 'running');
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await page.reload();
    await waitForState(page, 'running');
    assert.equal(await page.evaluate(() => window.dxtestBuild), 'one');
    await deploy('two');
    for (let load = 1; load <= 3; ++load) {
      await page.goto(`${url}index.html?seed=1`);
      await waitForState(page, 'running');
      assert.deepEqual(await page.evaluate(() => [document.getElementById('version').textContent, window.dxtestBuild]),
                       ['build two', 'two'], `load ${load} after the deploy`);
    }
  } finally {
    await browser.close();
    server.close();
    await rm(folder, { recursive: true, force: true });
  }
});

describe('accessibility', () => {
  for (const name of ['phone', 'desktop']) {
    test(`axe-core finds no violation in the title, the sandbox, the menu and the dialogs (${name})`, kTestTime,
         async () => {
      const browser = await launch({ ...kViewports[name], serviceWorkers: 'block', bypassCSP: true });
      try {
        const states = [
          ['the title', '?seed=1', async () => {}],
          ['the sandbox', '?sandbox&seed=1', async () => {}],
          ['the menu', '?seed=1', page => page.click('#menu-button')],
          ['the error dialog', '?seed=x', async () => {}],
          ['the question before unsaved work is lost', '?sandbox&seed=1', async page => {
            await page.focus('#screen');
            await page.keyboard.type('Hi');
            await page.keyboard.press('Escape');
            await page.waitForFunction(() => document.getElementById('confirm-box').open);
          }],
          ['the ended program', '?seed=1&frames=5', async () => {}],
        ];
        for (const [state, query, reach] of states) {
          const page = await browser.newPage();
          await page.goto(`${siteUrl}index.html${query}`);
          await page.waitForFunction(() => document.documentElement.dataset.dxtest !== 'loading');
          await reach(page);
          await page.addScriptTag({ path: kAxe });
          const violations = await page.evaluate(async () => (await window.axe.run(document)).violations
              .map(({ id, nodes }) => `${id}: ${nodes.map(node => node.target.join(' ')).join(', ')}`));
          assert.deepEqual(violations, [], `${name}, ${state}`);
          await page.close();
        }
      } finally {
        await browser.close();
      }
    });
  }
});
