// Placed ahead of the module's loader.
/* global Module */

// The page registers this same script as its service worker, which keeps the page's three files so
// that the page opens without the network once it has been loaded. Run that way there is no page:
// nothing of the program is loaded.
if (typeof ServiceWorkerGlobalScope !== 'undefined' && self instanceof ServiceWorkerGlobalScope) {
  // The files are kept as one set, in a store of their own for each time they were fetched together
  // ("glimmora-" and the time); a set is complete once its "complete" mark is in, and only then are
  // the older sets dropped. Offline, everything comes from the newest complete set, so the page's
  // script and its .wasm are always of one build.
  const prefix = 'glimmora-';
  const files = ['./', 'index.html', 'glimmora.js', 'glimmora.wasm', 'manifest.json', 'icons/glimmora-32.png',
                 'icons/glimmora-192.png'];
  const mark = 'complete';
  // Past the browser's HTTP cache: asked of the server every time, which answers "not modified"
  // cheaply when nothing changed, so that a new build is seen at the next load.
  const fresh = (request) => fetch(request, { cache: 'no-cache' });
  const sets = () => caches.keys().then((names) => names.filter((n) => n.startsWith(prefix)).sort());
  const newestComplete = () =>
    sets().then((names) =>
      names.reverse().reduce((found, name) => found.then((f) => f ||
        caches.open(name).then((c) => c.match(mark)).then((m) => (m ? name : null))), Promise.resolve(null)));
  let refreshing = null;
  const keepSet = () => {
    if (refreshing) return refreshing;
    const name = prefix + String(Date.now()).padStart(16, '0');
    refreshing = Promise.all(files.map((f) => fresh(f).then((r) => {
      if (!r.ok) throw new Error(`${f}: HTTP ${r.status}`);
      return r;
    })))
      .then((responses) => caches.open(name).then((cache) =>
        Promise.all(responses.map((r, i) => cache.put(files[i], r)))
          .then(() => cache.put(mark, new Response('')))))
      .then(() => sets())
      .then((names) => Promise.all(names.filter((n) => n < name).map((n) => caches.delete(n))))
      .catch(() => caches.delete(name))
      .finally(() => { refreshing = null; });
    return refreshing;
  };
  self.addEventListener('install', (event) => {
    event.waitUntil(keepSet().then(() => self.skipWaiting()));
  });
  self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
  // The network first, so that a new build is seen at once; the kept set when there is none.
  self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
    event.respondWith(
      fresh(request)
        .then((response) => {
          // A page loaded from the network: its files are kept again, as one set.
          if (response.ok && request.mode === 'navigate') event.waitUntil(keepSet());
          // The largest icon, which only an installing browser asks for, joins the newest set once fetched.
          if (response.ok && new URL(request.url).pathname.includes('/icons/')) {
            const copy = response.clone();
            event.waitUntil(newestComplete().then((name) => name &&
              caches.open(name).then((cache) => cache.put(new URL(request.url).pathname.slice(1), copy))));
          }
          return response;
        })
        .catch(() => newestComplete().then((name) => {
          if (!name) return Response.error();
          return caches.open(name).then((cache) => cache.match(request, { ignoreSearch: true }))
            .then((kept) => kept || Response.error());
        })));
  });
  Module['instantiateWasm'] = () => ({});
} else {
  // The page loads the module itself, to keep its exports as they are: the page calls them every
  // frame, and manages the program's suspensions on its own (see the page script).
  Module['instantiateWasm'] = (imports, receiveInstance) => {
    const url = 'glimmora.wasm';
    const ready = (result) => {
      Module['glimmoraExports'] = result.instance.exports;
      receiveInstance(result.instance, result.module);
    };
    const fromBytes = () =>
      fetch(url)
        .then((response) => {
          if (!response.ok) throw new Error(`${url}: HTTP ${response.status}`);
          return response.arrayBuffer();
        })
        .then((bytes) => WebAssembly.instantiate(bytes, imports));
    const streaming = typeof WebAssembly.instantiateStreaming === 'function'
      ? WebAssembly.instantiateStreaming(fetch(url), imports).catch(fromBytes)
      : fromBytes();
    streaming.then(ready, (error) => Module['glimmoraLoadFailed'](error));
    return {};
  };
}
