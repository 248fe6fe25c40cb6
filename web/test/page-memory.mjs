// The page's memory over restarts: the renderer process's resident memory (proportional set size,
// so that pages shared with other processes count once; the page's workers, the program's among
// them, live in it too) after every tenth of RESTARTS runs ended
// and started again with Start again, and then over REFUSALS addresses of replays that cannot be
// played set on the open page. Prints one line a sample, then the growth per restart:
//   restarts N: R MiB
//   node web/test/page-memory.mjs SITE [RESTARTS [REFUSALS]]      (`make bench-web`)
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';

// The resident memory of the renderers of the browser whose profile is the folder given.
export async function rendererMemory(profile) {
  // The browser is the process that names the profile and no process type; its renderers are
  // below it and name theirs.
  const parents = new Map();
  let browserPid = null;
  for (const entry of await readdir('/proc')) {
    if (!/^[0-9]+$/.test(entry))
      continue;
    const stat = await readFile(`/proc/${entry}/stat`, 'latin1').catch(() => null);
    if (stat !== null)
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    const command = await readFile(`/proc/${entry}/cmdline`, 'latin1').catch(() => '');
    if (command.includes(`--user-data-dir=${profile}\0`) && !command.includes('--type='))
      browserPid = Number(entry);
  }
  if (browserPid === null)
    throw new Error(`no browser runs with the profile ${profile}`);
  const below = pid => {
    for (let at = parents.get(pid); at !== undefined && at > 1; at = parents.get(at))
      if (at === browserPid)
        return true;
    return false;
  };
  let kib = 0;
  for (const pid of parents.keys()) {
    if (!below(pid))
      continue;
    const command = await readFile(`/proc/${pid}/cmdline`, 'latin1').catch(() => '');
    if (!command.includes('--type=renderer') || command.includes('--extension-process'))
      continue;
    const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'latin1').catch(() => '');
    kib += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
  }
  return kib / 1024;
}

export async function measureRestarts(site, restarts, refusals, report = console.log) {
  const executablePath = process.env.DXTEST_CHROMIUM ??
      ['/usr/lib/chromium/chromium', '/usr/bin/chromium'].find(path => existsSync(path));
  const { server, url } = await serve(site);
  const profile = await mkdtemp(join(tmpdir(), 'dxtest-chromium-'));
  const browser = await chromium.launchPersistentContext(profile, {
    // The program's worker has no DevTools session of the page's: it collects through gc().
    executablePath, headless: true, args: ['--no-sandbox', '--disable-gpu', '--js-flags=--expose-gc'],
    serviceWorkers: 'block',
    viewport: { width: 1280, height: 800 },
  });
  // As the page tests' second run (DXTEST_OFFSCREEN=off): the program on the page's thread.
  if (process.env.DXTEST_OFFSCREEN === 'off')
    await browser.addInitScript(() => {
      delete window.OffscreenCanvas;
      delete HTMLCanvasElement.prototype.transferControlToOffscreen;
    });
  const samples = [];
  try {
    const page = await browser.newPage();
    const cdp = await browser.newCDPSession(page);
    const state = wanted => page.waitForFunction(w => document.documentElement.dataset.dxtest === w, wanted,
                                                 { timeout: 120000 });
    const collect = async () => {
      await cdp.send('HeapProfiler.collectGarbage');
      for (const worker of page.workers())
        await worker.evaluate(() => self.gc());
    };
    const sample = async label => {
      await collect();
      await page.evaluate(() => new Promise(done => setTimeout(done, 200)));
      await collect();
      const mib = await rendererMemory(profile);
      samples.push({ label, mib });
      report(`${label}: ${mib.toFixed(1)} MiB`);
    };
    await page.goto(`${url}index.html?seed=1&frames=20`);
    await state('ended');
    await sample('restarts 0');
    for (let restart = 1; restart <= restarts; ++restart) {
      await page.click('#restart');
      await page.waitForFunction(n => window.dxtest.frames === 20 && document.documentElement.dataset.dxtest === 'ended',
                                 restart, { timeout: 120000 });
      if (restart % Math.max(1, Math.round(restarts / 5)) === 0)
        await sample(`restarts ${restart}`);
    }
    // A run that goes on, and replays that cannot be played set on it: each is refused.
    await page.goto(`${url}index.html?seed=1`);
    await state('running');
    const noise = 'A'.repeat(64 * 1024);
    for (let refusal = 1; refusal <= refusals; ++refusal) {
      await page.evaluate(text => { location.hash = `#replay=${text}`; }, `${noise}${refusal}`);
      await page.waitForFunction(() => document.getElementById('error-box').open);
      await page.click('#error-box button');
      if (refusal % Math.max(1, Math.round(refusals / 5)) === 0)
        await sample(`refusals ${refusal}`);
    }
  } finally {
    await browser.close();
    server.close();
    await rm(profile, { recursive: true, force: true });
  }
  return samples;
}

if (process.argv[1] === new URL(import.meta.url).pathname) {
  const [site, restartsText = '50', refusalsText = '20'] = process.argv.slice(2);
  if (!site) {
    console.error('usage: node web/test/page-memory.mjs SITE [RESTARTS [REFUSALS]]');
    process.exit(2);
  }
  const restarts = Number(restartsText);
  const samples = await measureRestarts(site, restarts, Number(refusalsText));
  const restartSamples = samples.filter(({ label }) => label.startsWith('restarts'));
  const firstTenth = restartSamples[1];
  const last = restartSamples.at(-1);
  console.log(`page memory per restart after the first ${firstTenth.label.split(' ')[1]}: ` +
              `${((last.mib - firstTenth.mib) / (restarts - Number(firstTenth.label.split(' ')[1]))).toFixed(2)} MiB`);
}
