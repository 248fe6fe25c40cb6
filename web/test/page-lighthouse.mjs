// Lighthouse 12 (npm, web/package.json) against the built site served by web/serve.mjs, with its
// default mobile preset, in Debian's Chromium: the scores of performance, accessibility and best
// practices, total blocking time, layout shift and the bytes over the wire, one line:
//   lighthouse (mobile): performance P, accessibility A, best practices B; total blocking time T ms, ...
//   node web/test/page-lighthouse.mjs SITE [QUERY]      (`make bench-web`)
import { existsSync } from 'node:fs';

import * as chromeLauncher from 'chrome-launcher';
import lighthouse from 'lighthouse';

import { serve } from '../serve.mjs';

const [site, query = '?seed=42'] = process.argv.slice(2);
if (!site) {
  console.error('usage: node web/test/page-lighthouse.mjs SITE [QUERY]');
  process.exit(2);
}
const chromePath = process.env.DXTEST_CHROMIUM ??
    ['/usr/lib/chromium/chromium', '/usr/bin/chromium'].find(path => existsSync(path));
const { server, url } = await serve(site);
const chrome = await chromeLauncher.launch({ chromePath, chromeFlags: ['--headless=new', '--no-sandbox', '--disable-gpu'] });
try {
  const { lhr } = await lighthouse(`${url}index.html${query}`, {
    port: chrome.port, output: 'json', logLevel: 'error',
    onlyCategories: ['performance', 'accessibility', 'best-practices'],
  });
  const score = name => Math.round(lhr.categories[name].score * 100);
  const audit = name => lhr.audits[name]?.numericValue ?? NaN;
  console.log(`lighthouse (mobile): performance ${score('performance')}, accessibility ${score('accessibility')}, ` +
              `best practices ${score('best-practices')}; total blocking time ${audit('total-blocking-time').toFixed(0)} ms, ` +
              `interactive ${audit('interactive').toFixed(0)} ms, layout shift ${audit('cumulative-layout-shift').toFixed(3)}, ` +
              `${(audit('total-byte-weight') / 1024).toFixed(0)} KiB over the wire`);
  for (const category of ['accessibility', 'best-practices'])
    for (const ref of lhr.categories[category].auditRefs)
      if (lhr.audits[ref.id].score !== null && lhr.audits[ref.id].score < 1 && ref.weight > 0)
        console.log(`  ${category}: ${ref.id}: ${lhr.audits[ref.id].title}`);
} finally {
  await chrome.kill();
  server.close();
}
