// How long the page's Save clip takes for a minute's run, and how large the clip is, as a WebM
// video and as a GIF (?clip=gif): a 3,600-frame run of seed 42 is recorded, then played again from
// its address, and the clip of the replay on view is made while it plays; the page's own frames a
// second meanwhile are counted (requestAnimationFrame on the page's thread, and the program's frames).
//   webm: a 60.1 s run's clip in T s (R x real time), S KB, P pictures; the page at F display frames a
//     second, the program at G frames a second
//   node web/test/page-clip.mjs SITE [webm,gif]      (`make bench-web`)
import { readFile } from 'node:fs/promises';

import { openSiteInChromium } from './site-in-chromium.mjs';

const kFrames = 3600;

const site = process.argv[2];
if (!site) {
  console.error('usage: node page-clip.mjs SITE [webm,gif]');
  process.exit(2);
}
const { browser, url, close } = await openSiteInChromium(site, { acceptDownloads: true });
try {
  const recorder = await browser.newPage();
  await recorder.goto(`${url}index.html?seed=42&frames=${kFrames}`);
  await recorder.waitForFunction(() => document.documentElement.dataset.dxtest === 'ended', null, { timeout: 600000 });
  const [download] = await Promise.all([recorder.waitForEvent('download'), recorder.click('#replay-download')]);
  const replay = await readFile(await download.path());
  await recorder.close();

  for (const format of (process.argv[3] ?? 'webm,gif').split(',')) {
    const page = await browser.newPage();
    const query = format === 'gif' ? '?clip=gif' : '';
    await page.goto(`${url}index.html${query}#replay=${replay.toString('base64url')}`);
    await page.waitForFunction(() => document.getElementById('replay-status').textContent.startsWith('Replay:'), null,
                               { timeout: 120000 });
    const measuring = page.evaluate(() => new Promise(resolve => {
      let displayFrames = 0;
      const count = () => {
        ++displayFrames;
        if (!document.getElementById('clip-bar').hidden || !window.clipStarted)
          requestAnimationFrame(count);
      };
      window.clipStarted = false;
      const programFrames = window.dxtest.frames;
      const started = performance.now();
      new MutationObserver((_, observer) => {
        if (!window.clipStarted && !document.getElementById('clip-bar').hidden) {
          window.clipStarted = true;
          return;
        }
        if (window.clipStarted && document.getElementById('clip-bar').hidden) {
          observer.disconnect();
          const seconds = (performance.now() - started) / 1000;
          resolve({ seconds, displayRate: displayFrames / seconds, programRate: (window.dxtest.frames - programFrames) / seconds });
        }
      }).observe(document.getElementById('clip-bar'), { attributes: true });
      requestAnimationFrame(count);
    }));
    const [clip] = await Promise.all([page.waitForEvent('download', { timeout: 600000 }), page.click('#clip-save')]);
    const { seconds, displayRate, programRate } = await measuring;
    const bytes = (await readFile(await clip.path())).length;
    const told = JSON.parse(await page.evaluate(() => document.documentElement.dataset.dxtestClip));
    const clipSeconds = told.milliseconds / 1000;
    console.log(`${format}: a ${clipSeconds.toFixed(1)} s run's clip in ${seconds.toFixed(1)} s ` +
                `(${(clipSeconds / seconds).toFixed(1)} x real time), ${Math.round(bytes / 1024)} KB, ${told.pictures} pictures; ` +
                `the page at ${displayRate.toFixed(0)} display frames a second, the program at ${programRate.toFixed(0)} frames a second`);
    await page.close();
  }
} finally {
  await close();
}
