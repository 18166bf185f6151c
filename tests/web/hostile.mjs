// The page as scripts/serve-web.sh serves it, in headless Chromium, under attack: a rebuilt page is seen
// at the next load, the copy kept for use without the network holds the script and the .wasm of one
// build, and hostile address parameters are reported whole, isolated and wrapped.
// - the server says "no-cache" and answers "not modified" by ETag, and tells a changed file apart;
// - after a rebuild (new glimmora.js and glimmora.wasm), the next load fetches both again, and the
//   set kept for offline use is the new build's, whole;
// - with the server gone, the page opens from the kept set;
// - a NUL in a value is part of the value it checks; a right-to-left override in a value does not
//   reorder the message around it; a very long value wraps inside the screen.
// Usage: node hostile.mjs WEB_DIR
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort, launch, openPage } from './lib.mjs';

const [webDir] = process.argv.slice(2);
if (!webDir) {
  console.error('usage: node hostile.mjs WEB_DIR');
  process.exit(2);
}
const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// A copy of the build in a folder of its own, which a check "rebuilds". Built ten hours ago: by their
// age alone, a browser would take the files as fresh for an hour.
function copyOfTheBuild() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'glimmora-web-hostile-'));
  process.on('exit', () => fs.rmSync(folder, { recursive: true, force: true }));
  const built = new Date(Date.now() - 10 * 3600 * 1000);
  fs.cpSync(webDir, folder, { recursive: true });
  for (const f of ['index.html', 'glimmora.js', 'glimmora.wasm']) fs.utimesSync(path.join(folder, f), built, built);
  return folder;
}

// Serves `folder` with scripts/serve-web.sh, or with a plain server that sends no caching headers at all
// (as many do): {url, log, stop, ended}.
async function startServer(plain, folder) {
  const port = await freePort();
  const log = [];
  const args = plain ? ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', folder]
                     : [path.join(repo, 'scripts/serve-web.sh'), String(port), folder];
  const child = spawn(plain ? 'python3' : 'bash', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  child.stderr.on('data', (chunk) => log.push(...String(chunk).split('\n').filter(Boolean)));
  const ended = new Promise((resolve) => child.on('exit', resolve));
  process.on('exit', () => child.kill('SIGTERM'));
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; ; ++i) {
    try {
      await fetch(url);
      break;
    } catch (error) {
      if (i > 100 || child.exitCode !== null) throw new Error(`the server did not answer: ${log.join('\n')}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  return { url, log, stop: () => child.kill('SIGTERM'), ended };
}

const folder = copyOfTheBuild();
const server = await startServer(false, folder);
const { url, log } = server;

const failures = [];
async function check(name, body) {
  try {
    await body();
    console.log(`ok   ${name}`);
  } catch (error) {
    failures.push(name);
    console.log(`FAIL ${name}: ${error && error.stack || error}`);
  }
}
const until = (page, predicate, arg, timeout = 30000) => page.waitForFunction(predicate, arg, { timeout, polling: 50 });
const started = (page) => until(page, () => window.glimmora && glimmora.frame() >= 1);
// The requests the server answered since `from`, as "PATH STATUS".
const answered = (from, from_log = log) => from_log.slice(from).map((line) => line.match(/"GET (\S+) HTTP[^"]*" (\d+)/))
  .filter(Boolean).map((m) => `${m[1].replace(/\?.*$/, '')} ${m[2]}`);
// The lengths of the script and the .wasm in the newest complete set the service worker keeps.
const keptSet = (page) => page.evaluate(async () => {
  const names = (await caches.keys()).filter((n) => n.startsWith('glimmora-')).sort().reverse();
  for (const name of names) {
    const cache = await caches.open(name);
    if (!(await cache.match('complete'))) continue;
    const size = async (f) => (await (await cache.match(f)).arrayBuffer()).byteLength;
    return { sets: names.length, js: await size('glimmora.js'), wasm: await size('glimmora.wasm') };
  }
  return null;
});

await check('the server says no-cache and answers "not modified" by ETag', async () => {
  const first = await fetch(`${url}glimmora.wasm`);
  assert.equal(first.headers.get('cache-control'), 'no-cache');
  const etag = first.headers.get('etag');
  assert.ok(etag, 'no ETag');
  await first.arrayBuffer();
  const again = await fetch(`${url}glimmora.wasm`, { headers: { 'If-None-Match': etag } });
  assert.equal(again.status, 304);
});

// A build "rebuilt" in `dir`: the script and the .wasm both change (a comment, a custom section). With
// `sameTimes` they keep their times, which a time alone would not tell apart; else they are new.
function rebuild(dir, sameTimes) {
  const js = path.join(dir, 'glimmora.js');
  const wasm = path.join(dir, 'glimmora.wasm');
  const times = [fs.statSync(js).mtime, fs.statSync(wasm).mtime];
  fs.appendFileSync(js, '\n// rebuilt\n');
  const name = Buffer.from('rebuilt');
  fs.appendFileSync(wasm, Buffer.concat([Buffer.from([0, name.length + 1 + 3, name.length]), name, Buffer.from([1, 2, 3])]));
  if (sameTimes) {
    fs.utimesSync(js, times[0], times[0]);
    fs.utimesSync(wasm, times[1], times[1]);
  }
  return { js: fs.statSync(js).size, wasm: fs.statSync(wasm).size };
}

const sizes = (dir) => ({ js: fs.statSync(path.join(dir, 'glimmora.js')).size,
                          wasm: fs.statSync(path.join(dir, 'glimmora.wasm')).size });

// Loads the page served from `dir`, rebuilds it, loads it again: both files are fetched again, and the
// set kept for offline use becomes the new build's, whole. Leaves `page` open on the new build.
async function seesTheRebuild(page, at, dir, serverLog, sameTimes) {
  await page.goto(`${at}?seed=1`);
  await started(page);
  await until(page, () => navigator.serviceWorker.controller !== null, null, 15000);
  const before = sizes(dir);
  await until(page, () => caches.keys().then(async (names) => {
    for (const n of names) if (await (await caches.open(n)).match('complete')) return true;
    return false;
  }), null, 15000);
  assert.deepEqual(await keptSet(page), { sets: 1, ...before });
  const now = rebuild(dir, sameTimes);
  const from = serverLog.length;
  await page.goto(`${at}?seed=2`);
  await started(page);
  const asked = answered(from, serverLog);
  for (const f of ['/glimmora.js', '/glimmora.wasm']) {
    assert.ok(asked.includes(`${f} 200`), `${f} was not fetched again: ${asked.join(', ')}`);
  }
  // The set is kept again in the background: wait for the new one, then only it is left.
  await until(page, (n) => caches.keys().then(async (names) => {
    for (const name of names) {
      const cache = await caches.open(name);
      const wasm = await cache.match('glimmora.wasm');
      if (await cache.match('complete') && wasm && (await wasm.arrayBuffer()).byteLength === n.wasm) return true;
    }
    return false;
  }), now, 15000);
  await until(page, () => caches.keys().then((names) => names.filter((n) => n.startsWith('glimmora-')).length === 1), null, 15000);
  assert.deepEqual(await keptSet(page), { sets: 1, ...now });
}

const browser = await launch();
try {
  await check('hostile address parameters are reported whole, isolated and wrapped', async () => {
    const page = await openPage(browser.context, null);
    await page.setViewportSize({ width: 800, height: 600 });
    const problem = async (query) => {
      await page.goto(`${url}?${query}`);
      await until(page, () => !document.getElementById('problem').hidden, null, 30000);
      return page.evaluate(() => {
        const box = document.getElementById('problem');
        const item = box.querySelector('li');
        return { text: item.textContent, itemWidth: item.scrollWidth, boxWidth: box.clientWidth,
                 running: window.glimmora ? glimmora.frame() : -1 };
      });
    };
    const nul = await problem('frames=3%00000');
    assert.equal(nul.text, "frames: a value cannot hold a NUL character, as '\u20683\\x00000\u2069' does");
    assert.ok(nul.running <= 0, `the run started: frame ${nul.running}`);
    const rlo = await problem('seed=%E2%80%AEabc');
    assert.ok(rlo.text.endsWith("'\u2068\u202eabc\u2069'"), JSON.stringify(rlo.text));
    const long = await problem(`seed=${'9'.repeat(3000)}`);
    assert.ok(long.text.includes('9'.repeat(3000)), 'the long value is not shown whole');
    assert.ok(long.itemWidth <= long.boxWidth, `the message is ${long.itemWidth} px wide in a box of ${long.boxWidth}`);
    await page.close();
  });

  const page = await openPage(browser.context, null);
  await check('served by serve-web.sh, a rebuilt page is seen at the next load, and kept whole', async () => {
    await seesTheRebuild(page, url, folder, log, true);
  });
  await check('without the server, the page opens from the kept set', async () => {
    server.stop();
    await server.ended;
    await page.goto(`${url}?seed=3&C=0`);
    await started(page);
    assert.deepEqual(page.errors.filter((e) => !e.includes('Failed to load resource')), []);
    await page.close();
  });
} finally {
  await browser.close();
}

// The service worker does not count on the server's headers: served without any, a rebuild is seen too.
await check('served without caching headers, a rebuilt page is seen at the next load, and kept whole', async () => {
  const plainFolder = copyOfTheBuild();
  const plain = await startServer(true, plainFolder);
  const other = await launch();
  try {
    const page = await openPage(other.context, null);
    await seesTheRebuild(page, plain.url, plainFolder, plain.log, false);
  } finally {
    await other.close();
    plain.stop();
  }
});

if (failures.length > 0) {
  console.log(`${failures.length} check(s) failed: ${failures.join('; ')}`);
  process.exit(1);
}
console.log('all checks passed');
