// For the scripts that drive the built site outside the tests (web/test/phone-screenshot.mjs,
// web/test/page-speed.mjs): the site served on 127.0.0.1 and Debian's Chromium (DXTEST_CHROMIUM,
// else /usr/lib/chromium/chromium or /usr/bin/chromium) headless, in a profile of its own.
// close() ends both and removes the profile.
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';

export async function openSiteInChromium(site, contextOptions) {
  const executablePath = process.env.DXTEST_CHROMIUM ??
      ['/usr/lib/chromium/chromium', '/usr/bin/chromium'].find(path => existsSync(path));
  const { server, url } = await serve(site);
  const profile = await mkdtemp(join(tmpdir(), 'dxtest-chromium-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath, headless: true, args: ['--no-sandbox', '--disable-gpu'], ...contextOptions,
  });
  const close = async () => {
    await browser.close();
    server.close();
    await rm(profile, { recursive: true, force: true });
  };
  return { browser, url, close };
}
