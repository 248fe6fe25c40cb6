// The page's own frame in Debian's Chromium: the built site at ?seed=42 (the title, as the headless
// runs of bench/web-vs-native.sh), its work a frame (the program's step and the picture put on the
// canvas, as the page counts it in window.dxtest) and its frame rate, with the CPU at full speed and
// throttled (the DevTools protocol's Emulation.setCPUThrottlingRate). The best of ROUNDS runs of
// SECONDS each counts for every rate. Prints one line a rate:
//   page at Nx: F frames per second, W ms of work a frame
//   node web/test/page-speed.mjs SITE [RATES [SECONDS [ROUNDS]]]      (`make bench-web`)
import { openSiteInChromium } from './site-in-chromium.mjs';

const [site, rateList = '1,12', secondsText = '4', roundsText = '3'] = process.argv.slice(2);
const rates = rateList.split(',').map(Number);
const seconds = Number(secondsText);
const rounds = Number(roundsText);
if (!site || rates.some(rate => !(rate >= 1)) || !(seconds > 0) || !(rounds >= 1)) {
  console.error('usage: node web/test/page-speed.mjs SITE [RATES [SECONDS [ROUNDS]]]');
  process.exit(2);
}
// The desktop's window size, and no service worker: every run loads the site as built.
const { browser, url, close } = await openSiteInChromium(site, {
  viewport: { width: 1280, height: 1024 }, serviceWorkers: 'block',
});

// One run at the rate: frame rate and work a frame over `seconds`, once 30 frames have warmed up.
async function measure(rate) {
  const page = await browser.newPage();
  try {
    const cdp = await browser.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
    await page.goto(`${url}index.html?seed=42`);
    await page.waitForFunction(() => window.dxtest?.frames >= 30, null, { timeout: 120000 });
    const sample = () => page.evaluate(() => ({ ...window.dxtest, at: performance.now() }));
    const first = await sample();
    await page.waitForTimeout(seconds * 1000);
    const last = await sample();
    if (last.exitCode !== null)
      throw new Error(`the page ended (exit code ${last.exitCode})`);
    const frames = last.frames - first.frames;
    return { perSecond: frames / ((last.at - first.at) / 1000),
             work: (last.frameMilliseconds - first.frameMilliseconds) / frames };
  } finally {
    await page.close();
  }
}

try {
  for (const rate of rates) {
    let best = null;
    for (let round = 0; round < rounds; ++round) {
      const run = await measure(rate);
      if (best === null || run.work < best.work)
        best = run;
    }
    console.log(`page at ${rate}x: ${best.perSecond.toFixed(1)} frames per second, ` +
                `${best.work.toFixed(3)} ms of work a frame`);
  }
} finally {
  await close();
}
