// Placed ahead of the module's loader.
/* global Module */

// The page registers this same script as its service worker, which keeps the page's files so that
// the page opens without the network once it has been loaded (the largest icon, which only an
// installing browser asks for, is kept once fetched). Run that way there is no page:
// nothing of the program is loaded.
if (typeof ServiceWorkerGlobalScope !== 'undefined' && self instanceof ServiceWorkerGlobalScope) {
  const store = 'glimmora';
  const files = ['./', 'index.html', 'glimmora.js', 'glimmora.wasm', 'manifest.json', 'icons/glimmora-32.png',
                 'icons/glimmora-192.png'];
  self.addEventListener('install', (event) => {
    event.waitUntil(caches.open(store).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
  });
  self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
  // The network first, so that a new build is seen at once; what was kept when there is none.
  self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
    event.respondWith(
      fetch(request)
        .then((response) => {
          if (response.ok) {
            const copy = response.clone();
            const key = new URL(request.url);
            key.search = '';
            caches.open(store).then((cache) => cache.put(key.href, copy));
          }
          return response;
        })
        .catch(() =>
          caches.match(request, { ignoreSearch: true }).then((kept) => kept || Response.error())));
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
