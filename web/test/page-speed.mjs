// The page's own frame in Debian's Chromium: the built site at ?seed=42 (the title, as the headless
// runs of bench/web-vs-native.sh), its work a frame (the program's step, the picture put on the
// canvas and shown, as the program side counts it in window.dxtest), the frames it draws a second
// against the display's frames a second (the page's own requestAnimationFrame), and the longest
// task on the page's thread while it plays (the Long Tasks API reports tasks over 50 ms; none gives
// 0), with the CPU at full speed and throttled (the DevTools protocol's Emulation.setCPUThrottlingRate).
// Each rate is measured the page's ways: the program in its worker (as the browser can), on the
// page's thread (OffscreenCanvas taken away, as in a browser without it), and in its worker drawing
// on a 2D canvas instead of WebGL (?canvas=2d, as where the browser has no WebGL 2). The best of ROUNDS
// runs of SECONDS each counts for every rate and way. Prints one line a rate and way:
//   page at Nx (worker): F frames per second (P% of the display's D), longest main-thread task L ms,
//     W ms of work a frame (S ms of it showing the picture)
//   node web/test/page-speed.mjs SITE [RATES [SECONDS [ROUNDS [WAYS]]]]      (`make bench-web`)
// WAYS: a comma-separated list of worker, page thread and 2d canvas (default: all three).
import { openSiteInChromium } from './site-in-chromium.mjs';

const kWays = ['worker', 'page thread', '2d canvas'];
const [site, rateList = '1,12', secondsText = '4', roundsText = '3', wayList = kWays.join(',')] = process.argv.slice(2);
const rates = rateList.split(',').map(Number);
const seconds = Number(secondsText);
const rounds = Number(roundsText);
const ways = wayList.split(',');
if (!site || rates.some(rate => !(rate >= 1)) || !(seconds > 0) || !(rounds >= 1) ||
    ways.some(way => !kWays.includes(way))) {
  console.error(`usage: node web/test/page-speed.mjs SITE [RATES [SECONDS [ROUNDS [${kWays.join(',')}]]]]`);
  process.exit(2);
}
// The desktop's window size, and no service worker: every run loads the site as built.
const { browser, url, close } = await openSiteInChromium(site, {
  viewport: { width: 1280, height: 1024 }, serviceWorkers: 'block',
});

// One run at the rate: frame rate, display rate, longest task and work a frame over `seconds`,
// once 30 frames have warmed up.
async function measure(rate, way) {
  const page = await browser.newPage();
  try {
    if (way === 'page thread')
      await page.addInitScript(() => {
        delete window.OffscreenCanvas;
        delete HTMLCanvasElement.prototype.transferControlToOffscreen;
      });
    const cdp = await browser.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
    await page.goto(`${url}index.html?seed=42${way === '2d canvas' ? '&canvas=2d' : ''}`);
    await page.waitForFunction(() => window.dxtest?.frames >= 30, null, { timeout: 120000 });
    if ((await page.evaluate(() => window.dxtestPage.inWorker)) !== (way !== 'page thread'))
      throw new Error(`the page did not run the program ${way !== 'page thread' ? 'in a worker' : 'on its thread'}`);
    await page.evaluate(() => {
      window.speed = { displayFrames: 0, longestTask: 0 };
      const tick = () => {
        ++window.speed.displayFrames;
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      new PerformanceObserver(list => {
        for (const entry of list.getEntries())
          window.speed.longestTask = Math.max(window.speed.longestTask, entry.duration);
      }).observe({ type: 'longtask' });
    });
    const sample = () => page.evaluate(() => ({ ...window.dxtest, ...window.speed, at: performance.now() }));
    const first = await sample();
    await page.waitForTimeout(seconds * 1000);
    const last = await sample();
    if (last.exitCode !== null)
      throw new Error(`the page ended (exit code ${last.exitCode})`);
    const frames = last.frames - first.frames;
    const elapsed = (last.at - first.at) / 1000;
    return { perSecond: frames / elapsed, displayPerSecond: (last.displayFrames - first.displayFrames) / elapsed,
             longestTask: last.longestTask, work: (last.frameMilliseconds - first.frameMilliseconds) / frames,
             showing: (last.showMilliseconds - first.showMilliseconds) / frames };
  } finally {
    await page.close();
  }
}

try {
  for (const rate of rates) {
    for (const way of ways) {
      // The best run: the most frames drawn against the display's; its work a frame the least of all.
      let best = null;
      let leastWork = Infinity;
      let showingOfLeast = 0;
      for (let round = 0; round < rounds; ++round) {
        const run = await measure(rate, way);
        if (run.work < leastWork)
          [leastWork, showingOfLeast] = [run.work, run.showing];
        if (best === null || run.perSecond / run.displayPerSecond > best.perSecond / best.displayPerSecond)
          best = run;
      }
      console.log(`page at ${rate}x (${way}): ${best.perSecond.toFixed(1)} frames per second ` +
                  `(${(100 * best.perSecond / best.displayPerSecond).toFixed(0)}% of the display's ` +
                  `${best.displayPerSecond.toFixed(1)}), longest main-thread task ${best.longestTask.toFixed(0)} ms, ` +
                  `${leastWork.toFixed(3)} ms of work a frame (${showingOfLeast.toFixed(3)} ms of it showing the picture)`);
    }
  }
} finally {
  await close();
}
