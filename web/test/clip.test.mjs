// The page's Save clip, in Chromium (see page-support.mjs): the clip of a run is a WebM video where
// the browser encodes one, its pictures and times those of dxtest-render's GIF of the same replay;
// with ?clip=gif it is that GIF byte for byte; Cancel saves nothing; the page's frames go on while a
// clip is made.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { inflateSync } from 'node:zlib';

import { kRender, kTestTime, openPageAt, useSite, waitForState } from './page-support.mjs';

let siteUrl;
let context;
useSite(site => {
  ({ siteUrl, context } = site);
});

// A GIF's pictures: how many, and each one's delay in hundredths of a second.
function gifDelays(gif) {
  assert.equal(gif.toString('latin1', 0, 6), 'GIF89a');
  let at = 13;
  const packed = gif[10];
  if (packed & 0x80)
    at += 3 << ((packed & 7) + 1);
  const skipSubBlocks = () => {
    while (gif[at] !== 0)
      at += gif[at] + 1;
    ++at;
  };
  const delays = [];
  let delay = 0;
  for (;;) {
    const block = gif[at++];
    if (block === 0x3B)
      return delays;
    if (block === 0x21) {
      const label = gif[at++];
      if (label === 0xF9)
        delay = gif.readUInt16LE(at + 2);
      skipSubBlocks();
    } else if (block === 0x2C) {
      const local = gif[at + 8];
      at += 9;
      if (local & 0x80)
        at += 3 << ((local & 7) + 1);
      ++at; // the LZW code size
      skipSubBlocks();
      delays.push(delay);
    } else {
      assert.fail(`no GIF block 0x${block.toString(16)} at ${at - 1}`);
    }
  }
}

// A WebM's video pictures, each one's time (milliseconds), and the segment's duration: the EBML
// elements walked, clusters' times added to their blocks'.
function webmPictures(webm) {
  const kSegment = 0x18538067;
  const kCluster = 0x1F43B675;
  const kInfo = 0x1549A966;
  const kTimestampScale = 0x2AD7B1;
  const kDuration = 0x4489;
  const kClusterTime = 0xE7;
  const kSimpleBlock = 0xA3;
  const kBlockGroup = 0xA0;
  const kBlock = 0xA1;
  const readVint = (at, keepMarker) => {
    const first = webm[at];
    let length = 1;
    while (length <= 8 && !(first & (0x80 >> (length - 1))))
      ++length;
    let value = keepMarker ? first : first & (0xFF >> length);
    for (let i = 1; i < length; ++i)
      value = value * 256 + webm[at + i];
    return { value, length };
  };
  const readUnsigned = (at, size) => {
    let value = 0;
    for (let i = 0; i < size; ++i)
      value = value * 256 + webm[at + i];
    return value;
  };
  const times = [];
  let scale = 1000000;
  let duration = null;
  let clusterTime = 0;
  const walk = (from, to) => {
    for (let at = from; at < to;) {
      const id = readVint(at, true);
      const size = readVint(at + id.length, false);
      const body = at + id.length + size.length;
      const end = body + size.value;
      switch (id.value) {
      case kSegment: case kCluster: case kInfo: case kBlockGroup:
        walk(body, Math.min(end, to));
        break;
      case kTimestampScale:
        scale = readUnsigned(body, size.value);
        break;
      case kDuration:
        duration = size.value === 4 ? webm.readFloatBE(body) : webm.readDoubleBE(body);
        break;
      case kClusterTime:
        clusterTime = readUnsigned(body, size.value);
        break;
      case kSimpleBlock: case kBlock: {
        const track = readVint(body, false);
        times.push((clusterTime + webm.readInt16BE(body + track.length)) * scale / 1e6);
        break;
      }
      default:
        break;
      }
      at = end;
    }
  };
  assert.equal(webm.readUInt32BE(0), 0x1A45DFA3, 'an EBML file');
  walk(0, webm.length);
  return { times, durationMs: duration === null ? null : duration * scale / 1e6 };
}

async function saveClip(page) {
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 120000 }), page.click('#clip-save')]);
  return { name: download.suggestedFilename(), bytes: await readFile(await download.path()) };
}

async function downloadReplay(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#replay-download')]);
  return readFile(await download.path());
}

// Each run records its own rate: the clip of a run is compared with the renderer's GIF of that run's
// own replay, as Download saves it.
describe('a run\'s clip', () => {
  const kFrames = 240;
  let folder;
  before(async () => {
    folder = await mkdtemp(join(tmpdir(), 'dxtest-clip-'));
  });
  after(() => rm(folder, { recursive: true, force: true }));

  // A page that has run kFrames frames, the renderer's GIF of its replay at the clip's 30 pictures
  // a second, and the run's time at its recorded rate.
  async function endedRun(query = '', frames = kFrames) {
    const { page, check } = await openPageAt(context, `${siteUrl}index.html?seed=5&frames=${frames}${query}`);
    await waitForState(page, 'ended');
    const replay = await downloadReplay(page);
    const file = join(folder, 'run.dxreplay');
    await writeFile(file, replay);
    const gif = join(folder, 'run.gif');
    await promisify(execFile)(kRender, ['--replay', file, '--gif', gif, '--fps-out', '30', '--quiet',
                                        '--font', join(dirname(kRender), 'font.mtx')],
                              { env: { ...process.env, DXTEST_LOG_DIR: folder } });
    const raw = inflateSync(replay);
    const rateAt = 11 + raw[10] + 6 + raw[11 + raw[10] + 5];
    assert.equal(raw.readUInt32LE(rateAt + 4), frames);
    return { page, check, replay, nativeGif: await readFile(gif), realTimeMs: frames * 1e6 / raw.readUInt32LE(rateAt) };
  }

  test('Save clip saves a WebM video with the pictures and times of the renderer\'s GIF', kTestTime, async () => {
    const { page, check, nativeGif, realTimeMs } = await endedRun();
    const { name, bytes } = await saveClip(page);
    assert.match(name, /^dxtest-\d{8}-\d{6}\.webm$/);
    const { times, durationMs } = webmPictures(bytes);
    const delays = gifDelays(nativeGif);
    assert.equal(times.length, delays.length, 'as many pictures as the GIF');
    // The GIF's pictures at the GIF's times, whichever form the clip takes.
    let gifStart = 0;
    assert.deepEqual(times, delays.map(delay => {
      const start = gifStart;
      gifStart += delay * 10;
      return start;
    }));
    assert.equal(durationMs, gifStart, 'the video lasts as long as the GIF');
    assert.ok(Math.abs(durationMs - realTimeMs) <= 1000 / 30, `the video lasts ${durationMs} ms, the run ${realTimeMs} ms`);
    const told = JSON.parse(await page.evaluate(() => document.documentElement.dataset.dxtestClip));
    assert.deepEqual([told.name, told.kind, told.pictures], [name, 'webm', times.length]);
    assert.equal(told.milliseconds, durationMs);
    // The browser plays it: its first picture decodes at the program's size. (On a page of its own:
    // the site's policy lets no media from blob: addresses in.)
    const blank = await context.newPage();
    const size = await blank.evaluate(async data => {
      const video = document.createElement('video');
      video.muted = true;
      video.src = URL.createObjectURL(new Blob([new Uint8Array(data)], { type: 'video/webm' }));
      await new Promise((resolve, reject) => {
        video.onloadeddata = resolve;
        video.onerror = () => reject(new Error(`the video does not decode: ${video.error?.message}`));
      });
      return [video.videoWidth, video.videoHeight, video.duration];
    }, Array.from(bytes));
    await blank.close();
    assert.deepEqual(size, [640, 480, durationMs / 1000]);
    check();
    await page.close();
  });

  test('with ?clip=gif, Save clip saves the renderer\'s GIF of the run byte for byte', kTestTime, async () => {
    const { page, check, nativeGif, realTimeMs } = await endedRun('&clip=gif');
    const { name, bytes } = await saveClip(page);
    assert.match(name, /^dxtest-\d{8}-\d{6}\.gif$/);
    const delays = gifDelays(bytes);
    const totalMs = delays.reduce((sum, delay) => sum + delay * 10, 0);
    assert.ok(Math.abs(totalMs - realTimeMs) <= 1000 / 30,
              `the delays add up to the run's time (${totalMs} ms, the run ${realTimeMs} ms; ${delays})`);
    assert.ok(bytes.equals(nativeGif), `the page's GIF (${bytes.length} bytes) is dxtest-render's (${nativeGif.length})`);
    check();
    await page.close();
  });

  // The replay plays for ten seconds: Save clip is clicked well within them.
  test('while a replay plays, Save clip saves the clip of the whole replay', kTestTime, async () => {
    const run = await endedRun('', 600);
    run.check();
    await run.page.close();
    const { page, check } = await openPageAt(context, `${siteUrl}index.html?clip=gif#replay=${run.replay.toString('base64url')}`);
    await page.waitForFunction(() => document.getElementById('replay-status').textContent.startsWith('Replay:'), null,
                               { timeout: 120000 });
    const { bytes } = await saveClip(page);
    assert.ok(bytes.equals(run.nativeGif), 'the page\'s GIF is dxtest-render\'s of the replay');
    check();
    await page.close();
  });
});

for (const format of ['webm', 'gif']) {
  test(`while a ${format} clip is made the page's frames go on, and Cancel saves nothing`, kTestTime, async () => {
    const query = format === 'gif' ? '&clip=gif' : '';
    const { page, check } = await openPageAt(context, `${siteUrl}index.html?seed=9${query}`);
    await waitForState(page, 'running');
    let downloads = 0;
    page.on('download', () => ++downloads);
    // A run of 20 seconds takes its clip a good while: its frames are played again.
    await page.waitForFunction(() => window.dxtest.frames >= 1200, null, { timeout: 120000 });
    await page.click('#clip-save');
    await page.waitForFunction(() => document.getElementById('clip-progress').value > 0, null, { timeout: 60000 });
    const framesAtStart = await page.evaluate(() => window.dxtest.frames);
    // The page's frame loop runs on: 30 more frames while the clip is still being made.
    const stillMaking = await page.waitForFunction(start => {
      const making = !document.getElementById('clip-bar').hidden;
      return (window.dxtest.frames >= start + 30 || !making) && { making, frames: window.dxtest.frames };
    }, framesAtStart, { timeout: 60000 }).then(handle => handle.jsonValue());
    assert.ok(stillMaking.making, `the clip was still being made ${stillMaking.frames - framesAtStart} frames on`);
    await page.click('#clip-cancel');
    assert.equal(await page.isHidden('#clip-bar'), true);
    assert.match(await page.textContent('#status'), /cancelled/);
    // The next clip is the only one saved: the cancelled one never comes.
    const { name } = await saveClip(page);
    assert.ok(name.endsWith(`.${format}`), name);
    assert.equal(downloads, 1, 'one clip saved');
    assert.equal(await page.evaluate(() => document.documentElement.dataset.dxtest), 'running');
    check();
    await page.close();
  });
}
