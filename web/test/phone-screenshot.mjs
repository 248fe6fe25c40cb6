// The README's pictures of the page: on a phone, the built site in Debian's Chromium on a 390 x 844
// viewport with touch, the sandbox with a poured stroke and "Hallo" typed into the text field;
// and, given DESKTOP.png, on a 1280 x 800 desktop the title of seed 42 held by Pause after 200 frames.
//   node web/test/phone-screenshot.mjs SITE OUTPUT.png [DESKTOP.png]      (`make web-screenshot`)
import { openSiteInChromium } from './site-in-chromium.mjs';

const [site, output, desktopOutput] = process.argv.slice(2);
if (!site || !output) {
  console.error('usage: node web/test/phone-screenshot.mjs SITE OUTPUT.png');
  process.exit(2);
}
const { browser, url, close } = await openSiteInChromium(site, {
  viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
});
try {
  const page = await browser.newPage();
  await page.goto(`${url}index.html?sandbox&seed=42`);
  await page.waitForFunction(() => document.documentElement.dataset.dxtest === 'running');
  const framesLater = async count => {
    const now = await page.evaluate(() => window.dxtest.frames);
    await page.waitForFunction(frames => window.dxtest.frames >= frames, now + count);
  };
  const at = (x, y) => page.evaluate(([x, y]) => {
    const box = document.getElementById('screen').getBoundingClientRect();
    return { x: box.left + x * box.width / 640, y: box.top + y * box.height / 480, id: 1 };
  }, [x, y]);
  // A stroke of the finger, a wave across the lower half.
  const cdp = await browser.newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [await at(80, 380)] });
  for (let step = 1; step <= 24; ++step) {
    await cdp.send('Input.dispatchTouchEvent',
                   { type: 'touchMove', touchPoints: [await at(80 + step * 20, 380 + 40 * Math.sin(step / 3))] });
    await framesLater(1);
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  // The letters drop where the pointer last was.
  const start = await at(120, 120);
  await page.mouse.move(start.x, start.y);
  await framesLater(2);
  await page.tap('#typing');
  await page.keyboard.type('Hallo');
  await framesLater(40);
  await page.tap('#pause');
  await framesLater(2);
  await page.screenshot({ path: output });
  console.log(`phone-screenshot: ${output}`);
} finally {
  await close();
}

if (desktopOutput) {
  const desktop = await openSiteInChromium(site, { viewport: { width: 1280, height: 800 } });
  try {
    const page = await desktop.browser.newPage();
    await page.goto(`${desktop.url}index.html?seed=42`);
    await page.waitForFunction(() => window.dxtest?.frames >= 200, null, { timeout: 120000 });
    await page.click('#pause'); // the page holds the title's picture
    await page.mouse.move(1, 1);
    await page.screenshot({ path: desktopOutput });
    console.log(`phone-screenshot: ${desktopOutput}`);
  } finally {
    await desktop.close();
  }
}
