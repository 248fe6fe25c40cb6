// Replays in the page, in Chromium (see page-support.mjs): Share's address and Download's file play
// a run to its end picture again, a dropped or chosen file plays, the committed sandbox session
// plays to the desktop renderer's picture, what cannot be played is refused before the first
// frame, a replay out of step stops the run, and a minute of sandbox play stays small.
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { before, describe, test } from 'node:test';
import { deflateSync, inflateSync } from 'node:zlib';

import { measureRefusal } from './page-refusal.mjs';
import { assertSamePicture, kRender, kTestTime, openPageAt, pixelsOffTheBackground, readCanvas, renderNatively,
         useSite, waitForState } from './page-support.mjs';

const kSession = join(dirname(kRender), 'sandbox-session.dxreplay');

let siteUrl;
let context;
useSite(async site => {
  ({ siteUrl, context } = site);
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(siteUrl).origin });
});

function toBase64Url(bytes) {
  return Buffer.from(bytes).toString('base64url');
}

// The header's fields a test needs: where the seed and the recorded rate lie, and the frame count.
function readHeader(replay) {
  assert.equal(replay.toString('latin1', 0, 8), 'DXREPLAY');
  const seedAt = 11 + replay[10];
  const textLength = replay[seedAt + 5];
  const rateAt = seedAt + 6 + textLength;
  return { seedAt, rateAt, frameCount: replay.readUInt32LE(rateAt + 4) };
}

// A replay with its recorded rate taken out: two recordings of one run differ only there.
function withoutRate(replay) {
  const { rateAt } = readHeader(replay);
  return Buffer.concat([replay.subarray(0, rateAt), replay.subarray(rateAt + 4)]);
}

function replayAddress(compressed, query = '') {
  return `${siteUrl}index.html${query}#replay=${toBase64Url(compressed)}`;
}

async function framesDone(page) {
  return page.evaluate(() => window.dxtest.frames);
}

async function waitForFrame(page, frame) {
  await page.waitForFunction(wanted => window.dxtest.frames >= wanted, frame, { timeout: 120000 });
}

async function endState(page) {
  return page.evaluate(() => [window.dxtest.frames, window.dxtest.exitCode]);
}

async function downloadReplay(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#replay-download')]);
  assert.match(download.suggestedFilename(), /^dxtest-\d{8}-\d{6}\.dxreplay$/);
  return readFile(await download.path());
}

// Plays a file through the page's drop target, as a file dragged from the desktop arrives.
async function dropFile(page, bytes, name) {
  await page.evaluate(({ data, fileName }) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], fileName));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, { data: Array.from(bytes), fileName: name });
}

// Types and deletes in the sandbox at fixed frames, so that the run has input in it.
async function playInSandbox(page, script) {
  for (const [frame, act] of script) {
    await waitForFrame(page, frame);
    await act();
  }
}

describe('a run shared, downloaded and played again', () => {
  const kFrames = 150;
  let recorded;     // the run's end picture
  let address;      // Share's address
  let downloaded;   // Download's file

  before(async () => {
    const { page, check } = await openPageAt(context, `${siteUrl}index.html?sandbox&seed=11&frames=${kFrames}`);
    await waitForState(page, 'running');
    await playInSandbox(page, [
      [10, () => page.keyboard.type('Hallo')],
      [40, () => page.keyboard.press('Backspace')],
      [60, () => page.keyboard.press('Enter')],
      [70, () => page.keyboard.type('Welt')],
      [100, () => page.keyboard.press('Backspace')],
    ]);
    await waitForState(page, 'ended');
    assert.deepEqual(await endState(page), [kFrames, 0]);
    recorded = await readCanvas(page);

    await page.click('#replay-share');
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('copied'));
    address = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(address, await page.evaluate(() => location.href), 'the page\'s address is the one copied');
    assert.match(address, /#replay=[A-Za-z0-9_-]+$/);
    downloaded = await downloadReplay(page);
    check();
    await page.close();
  });

  test('Share\'s address plays the run to the same end picture, showing the frame it plays', kTestTime, async () => {
    const { page, check } = await openPageAt(context, address.replace('#', `?frames=${kFrames}#`));
    await page.waitForFunction(frames => /^Replay: frame \d+ of 150$/.test(
      document.getElementById('replay-status').textContent), kFrames);
    await waitForState(page, 'ended');
    assert.deepEqual(await endState(page), [kFrames, 0]);
    await assertSamePicture(await readCanvas(page), recorded, 'the shared run');
    check();
    await page.close();
  });

  // Recorded where the program runs (its worker, or the page's thread without OffscreenCanvas):
  // the desktop's renderer plays the file to the page's picture.
  test('the page\'s recording plays in dxtest-render --replay to the picture the page showed', kTestTime, async () => {
    const folder = await mkdtemp(join(tmpdir(), 'dxtest-recorded-'));
    try {
      const file = join(folder, 'recorded.dxreplay');
      await writeFile(file, downloaded);
      await assertSamePicture(await renderNatively(['--replay', file]), recorded, 'the page\'s recording played natively');
    } finally {
      await rm(folder, { recursive: true, force: true });
    }
  });

  test('Download saves the replay Share put into the address', kTestTime, async () => {
    const shared = Buffer.from(new URL(address).hash.slice('#replay='.length), 'base64url');
    assert.deepEqual(inflateSync(downloaded), inflateSync(shared));
    assert.equal(readHeader(inflateSync(downloaded)).frameCount, kFrames);
  });

  test('a dropped file and a chosen one play the run again, and record the same replay', kTestTime, async () => {
    for (const way of ['drop', 'choose']) {
      const { page, check } = await openPageAt(context, `${siteUrl}index.html?frames=${kFrames}`);
      await waitForState(page, 'running');
      if (way === 'drop')
        await dropFile(page, downloaded, 'run.dxreplay');
      else
        await page.setInputFiles('#replay-file', { name: 'run.dxreplay', mimeType: 'application/octet-stream',
                                                   buffer: downloaded });
      await page.waitForFunction(() => document.getElementById('replay-status').textContent.startsWith('Replay:'));
      await waitForState(page, 'ended');
      assert.deepEqual(await endState(page), [kFrames, 0], way);
      await assertSamePicture(await readCanvas(page), recorded, `the ${way === 'drop' ? 'dropped' : 'chosen'} file`);
      // A played run records what it played; only the rate it ran at is its own.
      assert.deepEqual(withoutRate(inflateSync(await downloadReplay(page))), withoutRate(inflateSync(downloaded)), way);
      check();
      await page.close();
    }
  });

  test('after the replay\'s last frame the user takes over, and the recording goes on', kTestTime, async () => {
    const { page, check } = await openPageAt(context, address);
    await page.waitForFunction(frames => window.dxtest.frames > frames + 5, kFrames, { timeout: 120000 });
    assert.equal(await page.textContent('#replay-status'), '', 'no replay plays any more');
    const before = pixelsOffTheBackground(await readCanvas(page));
    assert.ok(before > 1000, `the run's letters are there (${before} pixels)`);
    // Delete takes every mass away: live input, which a playing replay would ignore.
    await page.focus('#screen');
    await page.keyboard.press('Delete');
    await waitForFrame(page, (await framesDone(page)) + 10);
    const after = pixelsOffTheBackground(await readCanvas(page));
    assert.ok(after < 100, `the user's Delete emptied the sandbox (${after} pixels left)`);
    const replay = inflateSync(await downloadReplay(page));
    assert.ok(readHeader(replay).frameCount > kFrames + 10, 'the recording holds the played frames and the new');
    await page.focus('#screen');
    await page.keyboard.press('Escape');
    await waitForState(page, 'ended', 30000);
    check();
    await page.close();
  });
});

test('the committed sandbox session plays to the picture dxtest-render --replay writes', kTestTime, async () => {
  const compressed = await readFile(kSession);
  const { frameCount } = readHeader(inflateSync(compressed));
  const { page, check } = await openPageAt(context, replayAddress(compressed, `?frames=${frameCount}`));
  await waitForState(page, 'ended');
  assert.deepEqual(await endState(page), [frameCount, 0]);
  await assertSamePicture(await readCanvas(page), await renderNatively(['--replay', kSession]), 'the sandbox session');
  check();
  await page.close();
});

test('a replay that cannot be played is refused before the first frame', kTestTime, async () => {
  const session = await readFile(kSession);
  const raw = inflateSync(session);
  const newer = Buffer.from(raw);
  newer.writeUInt16LE(4, 8);
  const cases = [
    ['not base64url', 'not base64url', '@@@'],
    ['not a zlib stream', 'not a whole zlib stream', toBase64Url(Buffer.from('no replay at all'))],
    ['a file cut short', 'not a whole zlib stream', toBase64Url(session.subarray(0, session.length - 20))],
    ['a bomb', 'inflates to more than', toBase64Url(deflateSync(Buffer.alloc(4 * 1024 * 1024)))],
    ['no replay inside', 'not a replay file', toBase64Url(deflateSync(Buffer.from('DXREPLAX')))],
    ['too new', 'format version 4 is newer', toBase64Url(deflateSync(newer))],
    ['its frames cut short', 'truncated', toBase64Url(deflateSync(raw.subarray(0, raw.length - 30)))],
    ['bytes after its end', 'bytes after its last frame', toBase64Url(deflateSync(Buffer.concat([raw, Buffer.of(0)])))],
  ];
  for (const [what, message, text] of cases) {
    const page = await context.newPage();
    await page.goto(`${siteUrl}index.html#replay=${text}`);
    await waitForState(page, 'ended');
    assert.deepEqual(await endState(page), [0, 2], what);
    assert.ok(await page.locator('#error-box').isVisible(), `${what}: the refusal is shown`);
    const shown = await page.textContent('#error-text');
    assert.ok(shown.startsWith('The replay cannot be played: ') && shown.includes(message), `${what}: ${shown}`);
    await page.close();
  }
});

test('a file, a dropped file or an address that cannot be played is refused, and the run on view goes on', kTestTime,
     async () => {
  const session = await readFile(kSession);
  const { page, check } = await openPageAt(context, `${siteUrl}index.html?sandbox&seed=9`);
  await waitForState(page, 'running');
  await page.focus('#screen');
  await page.keyboard.type('Hallo');
  await waitForFrame(page, (await framesDone(page)) + 10);
  const typed = pixelsOffTheBackground(await readCanvas(page));
  assert.ok(typed > 1000, `the letters are there (${typed} pixels)`);
  const cases = [
    ['a chosen file of noise', /^The replay cannot be played: the file “noise\.bin”: it is not a whole zlib stream/,
     () => page.setInputFiles('#replay-file', { name: 'noise.bin', mimeType: 'application/octet-stream',
                                                buffer: Buffer.from('no replay at all, only noise') })],
    ['a dropped file the program cannot play', /^The replay cannot be played: the file “other\.dxreplay”: .*not a replay file/,
     () => dropFile(page, deflateSync(Buffer.from('DXREPLAX')), 'other.dxreplay')],
    ['a file whose name would pass for the page\'s words', /the file “OK\. All is well\.  Really\.[^”\n]{30,}…”: /,
     () => dropFile(page, Buffer.from('x'), `OK. All is well.\n\n${'Really. '.repeat(20)}`)],
    ['an address set on the open page', /^The replay cannot be played: the address: the address's replay is not base64url/,
     () => page.evaluate(() => { location.hash = '#replay=@@@'; })],
  ];
  for (const [what, message, open] of cases) {
    await open();
    await page.waitForFunction(() => document.getElementById('error-box').open);
    assert.match(await page.textContent('#error-text'), message, what);
    await page.click('#error-box button');
    const frames = await framesDone(page);
    await waitForFrame(page, frames + 5);
    assert.equal(await page.evaluate(() => window.dxtest.exitCode), null, `${what}: the run goes on`);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.dxtest), 'running', what);
    assert.equal(await page.evaluate(() => location.search + location.hash), '?sandbox&seed=9', `${what}: the address`);
    assert.ok(pixelsOffTheBackground(await readCanvas(page)) > 1000, `${what}: the letters are still there`);
  }

  // A replay that plays, over unsaved work: asked first; kept, the run goes on; let go, it plays.
  await dropFile(page, session, 'session.dxreplay');
  await page.waitForFunction(() => document.getElementById('confirm-box').open);
  await page.click('#confirm-box button[value="keep"]');
  await waitForFrame(page, (await framesDone(page)) + 5);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.dxtest), 'running');
  assert.equal(await page.evaluate(() => document.getElementById('replay-status').textContent), '');
  await dropFile(page, session, 'session.dxreplay');
  await page.waitForFunction(() => document.getElementById('confirm-box').open);
  await page.click('#confirm-box button[value="discard"]');
  await page.waitForFunction(() => document.getElementById('replay-status').textContent.startsWith('Replay:'));
  check();
  await page.close();
});

// Decoding and inflating the address on the page's thread once held it for seconds.
test('a 2 MB address set on the open page is refused at once, its reading off the page\'s thread, and the run goes on',
     kTestTime, async () => {
  const run = await measureRefusal(context, siteUrl);
  assert.match(run.message, /^The replay cannot be played: the address: it is not a whole zlib stream/);
  // Bounds with room for a loaded machine: an idle one refuses it 0.05 to 0.25 s after the
  // hashchange with no task of the page's over 50 ms; reading it on the page's thread took seconds
  // in one task, and a worker started only then or fed through a Blob took half a second more.
  // (The browser's own taking of the address, before the page's hashchange, is not the page's.)
  assert.ok(run.afterChange < 1000, `refused ${run.afterChange.toFixed(0)} ms after its hashchange`);
  assert.ok(run.longestOwn < 1000, `the page's longest task while it read the address: ${run.longestOwn.toFixed(0)} ms`);
  assert.equal(run.exitCode, null, 'the run goes on');
  assert.ok(run.framesAfterRefusal > 0, 'frames still run after the refusal');
});

test('Esc and Start again ask before unsaved sandbox work is thrown away; a saved run does not ask', kTestTime,
     async () => {
  const { page, check } = await openPageAt(context, `${siteUrl}index.html?sandbox&seed=9`);
  await waitForState(page, 'running');
  await page.focus('#screen');
  await page.keyboard.type('Hi');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.getElementById('confirm-box').open);
  await page.click('#confirm-box button[value="keep"]');
  await waitForFrame(page, (await framesDone(page)) + 5);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.dxtest), 'running', 'kept, it runs on');
  await downloadReplay(page);
  await page.focus('#screen');
  await page.keyboard.press('Escape');
  await waitForState(page, 'ended', 30000);
  assert.equal(await page.evaluate(() => document.getElementById('confirm-box').open), false, 'saved: no question');
  await page.click('#restart');
  await waitForState(page, 'running');
  check();
  await page.close();
});

test('a replay out of step stops the run at its first stored hash with exit code 3', kTestTime, async () => {
  // Another seed gives the pours other colours: the first stored picture differs.
  const raw = Buffer.from(inflateSync(await readFile(kSession)));
  const { seedAt } = readHeader(raw);
  raw.writeUInt32LE(raw.readUInt32LE(seedAt) + 1, seedAt);
  const page = await context.newPage();
  await page.goto(replayAddress(deflateSync(raw)));
  await waitForState(page, 'ended');
  assert.deepEqual(await endState(page), [60, 3]);
  assert.equal(await page.textContent('#error-text'), 'replay out of step at frame 60');
  await page.close();
});

test('when the clipboard is refused, Share shows the address to copy by hand', kTestTime, async () => {
  const page = await context.newPage();
  await page.addInitScript(() => {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException('refused', 'NotAllowedError'));
  });
  await page.goto(`${siteUrl}index.html?seed=4&frames=20`);
  await waitForState(page, 'ended');
  await page.click('#replay-share');
  await page.waitForFunction(() => !document.getElementById('replay-address').hidden);
  const shown = await page.inputValue('#replay-address');
  assert.equal(shown, await page.evaluate(() => location.href));
  assert.equal(readHeader(inflateSync(Buffer.from(new URL(shown).hash.slice(8), 'base64url'))).frameCount, 20);
  await page.close();
});

test('a minute of sandbox play at 60 frames a second: file and address sizes', kTestTime, async t => {
  const kFrames = 3600;
  const { page, check } = await openPageAt(context, `${siteUrl}index.html?sandbox&seed=21&frames=${kFrames}`);
  await waitForState(page, 'running');
  const box = await page.locator('#screen').boundingBox();
  const at = (x, y) => [box.x + x * box.width / 640, box.y + y * box.height / 480];
  const pour = async (fromX, fromY, toX, toY) => {
    await page.mouse.move(...at(fromX, fromY));
    await page.mouse.down();
    for (let step = 1; step <= 20; ++step) {
      await page.mouse.move(...at(fromX + (toX - fromX) * step / 20, fromY + (toY - fromY) * step / 20));
      await waitForFrame(page, (await framesDone(page)) + 1);
    }
    await page.mouse.up();
  };
  const words = ['Hallo', 'Welt', 'Sandkasten', 'Masse', 'Test', 'Giessen', 'Zeile'];
  assert.equal(words.join('').length, 40);
  await playInSandbox(page, [
    [60, () => pour(100, 100, 300, 200)],
    [120, async () => assert.ok(pixelsOffTheBackground(await readCanvas(page)) > 1000, 'the mouse pours')],
    [300, () => page.keyboard.type(words[0], { delay: 50 })],
    [500, () => page.keyboard.type(words[1], { delay: 50 })],
    [700, () => page.keyboard.press('Backspace')],
    [900, () => pour(400, 300, 200, 400)],
    [1200, () => page.keyboard.type(words[2], { delay: 50 })],
    [1500, () => page.keyboard.press('Enter')],
    [1600, () => page.keyboard.type(words[3], { delay: 50 })],
    [1900, () => pour(500, 100, 550, 400)],
    [2200, () => page.keyboard.press('Delete')],
    [2300, () => page.keyboard.type(words[4], { delay: 50 })],
    [2600, () => pour(50, 400, 600, 420)],
    [2900, () => page.keyboard.type(words[5], { delay: 50 })],
    [3100, () => page.keyboard.press('Backspace')],
    [3200, () => page.keyboard.type(words[6], { delay: 50 })],
  ]);
  await waitForState(page, 'ended', 300000);
  assert.deepEqual(await endState(page), [kFrames, 0]);
  await page.click('#replay-share');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('copied'));
  const address = await page.evaluate(() => location.href);
  const file = await downloadReplay(page);
  const raw = inflateSync(file);
  const report = `${readHeader(raw).frameCount} frames: ${raw.length} bytes uncompressed, ${file.length} bytes as a ` +
                 `file, an address of ${address.length} characters`;
  t.diagnostic(report);
  console.log(`replay sizes: ${report}`);
  assert.ok(file.length <= 8192, `the file is at most 8 KB (${file.length} bytes)`);
  assert.ok(address.length < 32768, `the address stays under 32 KB (${address.length} characters)`);
  check();
  await page.close();
});
