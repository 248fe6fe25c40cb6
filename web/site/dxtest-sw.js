// The page's service worker: it keeps a copy of the whole site, so that once visited the page
// loads and runs with the network gone. Online, every request goes to the server first, past the
// browser's HTTP cache, so a new build is seen at once and whole; the copy answers only when the
// network does not. The copy is named after
// the version and a hash of the site's files (filled in by the build): a new build installs a whole
// new copy and drops the old one, so an offline page never mixes two builds.
'use strict';

const kCache = 'dxtest-@PROJECT_VERSION@-@SITE_HASH@';
const kFiles = @SITE_FILES@;

self.addEventListener('install', event => {
  event.waitUntil(caches.open(kCache)
    .then(cache => cache.addAll(['./', ...kFiles].map(file => new Request(file, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(names => Promise.all(names.filter(name => name.startsWith('dxtest-') && name !== kCache)
                                    .map(name => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin)
    return;
  // Past the browser's HTTP cache to the server, which confirms or sends each file: a host that
  // sends no cache headers would otherwise let the browser keep an old script under a new page.
  const fresh = fetch(request.url, { cache: 'no-cache', credentials: 'same-origin' });
  event.respondWith(fresh.catch(async failure => {
    // The page's parameters (?seed=, ?sandbox, ...) do not change the files it needs.
    const copy = await caches.open(kCache).then(cache => cache.match(request, { ignoreSearch: true }));
    if (copy)
      return copy;
    throw failure;
  }));
});
