// How fast the page refuses a 2 MB #replay= set on an open page: a zlib stream of random bytes, cut
// short, as 2 MB of base64url. Prints the time from setting the address to the refusal's dialog,
// the part of it from the page's hashchange event on (before it, the browser takes the address),
// the longest main-thread task meanwhile (the Long Tasks API reports tasks over 50 ms; none gives
// 0), and the longest of the page's own tasks, those after the task that set the address (the
// browser's taking of a 2 MB address into location.hash is that task's, not the page's):
//   2 MB address refused in T ms (P ms from its hashchange), longest main-thread task L ms (the page's: O ms)
//   node web/test/page-refusal.mjs SITE [ROUNDS]      (`make bench-web`)
// The browser test (replay.test.mjs) holds the page to it with generous bounds.
import { randomBytes } from 'node:crypto';
import { deflateSync } from 'node:zlib';

import { openSiteInChromium } from './site-in-chromium.mjs';

export async function measureRefusal(browser, url) {
  const text = deflateSync(randomBytes(1536 * 1024), { level: 0 }).toString('base64url').slice(0, 2 * 1024 * 1024 - 16);
  const page = await browser.newPage();
  try {
    await page.goto(`${url}index.html?seed=1`);
    await page.waitForFunction(() => window.dxtest?.frames > 10, null, { timeout: 120000 });
    return await page.evaluate(text => new Promise(resolve => {
      let longest = 0;
      let longestOwn = 0;
      let set = Infinity; // when the task that set the address was done
      const observer = new PerformanceObserver(list => {
        for (const entry of list.getEntries()) {
          longest = Math.max(longest, entry.duration);
          if (entry.startTime >= set)
            longestOwn = Math.max(longestOwn, entry.duration);
        }
      });
      observer.observe({ type: 'longtask' });
      const box = document.getElementById('error-box');
      const started = performance.now();
      let changed = null;
      window.addEventListener('hashchange', () => { changed ??= performance.now(); }, { capture: true, once: true });
      new MutationObserver((_, watcher) => {
        if (!box.open)
          return;
        watcher.disconnect();
        const refused = performance.now();
        const took = refused - started;
        const framesAtRefusal = window.dxtest.frames;
        // The run on view goes on: frames still come after the refusal.
        setTimeout(() => {
          observer.disconnect();
          resolve({ took, afterChange: refused - changed, longest, longestOwn,
                    message: document.getElementById('error-text').textContent,
                    framesAfterRefusal: window.dxtest.frames - framesAtRefusal, exitCode: window.dxtest.exitCode });
        }, 500);
      }).observe(box, { attributes: true });
      location.hash = `#replay=${text}`;
      set = performance.now();
    }), text);
  } finally {
    await page.close();
  }
}

if (process.argv[1] === new URL(import.meta.url).pathname) {
  const [site, roundsText = '3'] = process.argv.slice(2);
  if (!site) {
    console.error('usage: node web/test/page-refusal.mjs SITE [ROUNDS]');
    process.exit(2);
  }
  const { browser, url, close } = await openSiteInChromium(site, { viewport: { width: 1280, height: 800 },
                                                                  serviceWorkers: 'block' });
  try {
    let best = null;
    for (let round = 0; round < Number(roundsText); ++round) {
      const run = await measureRefusal(browser, url);
      if (best === null || run.took < best.took)
        best = run;
    }
    console.log(`2 MB address refused in ${best.took.toFixed(0)} ms (${best.afterChange.toFixed(0)} ms from its ` +
                `hashchange), longest main-thread task ${best.longest.toFixed(0)} ms (the page's: ` +
                `${best.longestOwn.toFixed(0)} ms) (${best.message.slice(0, 80)})`);
  } finally {
    await close();
  }
}
