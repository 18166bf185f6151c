// Measures the web page in headless Chromium and reports figures (no pass or fail): the size of its
// files, how long it takes to show the first picture, and per painted frame the main thread's time in
// the program and in drawing, for each way of drawing; the rate of the program's refreshes against
// the wall clock; garbage collections and JavaScript heap growth while it runs.
// Usage: node measure.mjs WEB_DIR [SECONDS [CMAKE_DIR]]   (CMAKE_DIR: the web build's folder, for the
// size of each part of the module and the cost of Asyncify)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, openPage, serve } from './lib.mjs';

const webDir = process.argv[2];
const seconds = Number(process.argv[3] || 10);
const cmakeDir = process.argv[4];
if (!webDir) {
  console.error('usage: node measure.mjs WEB_DIR [SECONDS]');
  process.exit(2);
}

const fixed = (v, n = 3) => (Number.isFinite(v) ? v.toFixed(n) : String(v));

function sizes() {
  console.log('Files of the page (bytes: as served, gzip -9, brotli):');
  let total = 0;
  for (const name of ['index.html', 'glimmora.js', 'glimmora.wasm']) {
    const bytes = fs.readFileSync(path.join(webDir, name));
    const gz = zlib.gzipSync(bytes, { level: 9 }).length;
    const br = zlib.brotliCompressSync(bytes).length;
    if (name !== 'index.html') total += bytes.length;
    console.log(`  ${name.padEnd(14)} ${String(bytes.length).padStart(7)} ${String(gz).padStart(7)} ${String(br).padStart(7)}`);
  }
  console.log(`  glimmora.js + glimmora.wasm: ${total} bytes (${fixed(total / 1024, 1)} KiB)`);
}

// Reads a LEB128 number at `at`: [value, next position].
function leb(bytes, at) {
  let value = 0, shift = 0, b;
  do {
    b = bytes[at++];
    value += (b & 0x7f) * 2 ** shift;
    shift += 7;
  } while (b & 0x80);
  return [value, at];
}

// The module's sections, and each function body's size with its name (from the name section).
function wasmParts(file) {
  const bytes = fs.readFileSync(file);
  const sections = [];
  let importedFunctions = 0;
  const bodies = [];
  const names = new Map();
  let at = 8;
  while (at < bytes.length) {
    const id = bytes[at];
    let size;
    [size, at] = leb(bytes, at + 1);
    const start = at;
    const end = at + size;
    let name = ['custom', 'type', 'import', 'function', 'table', 'memory', 'global', 'export', 'start', 'element',
                'code', 'data', 'data count'][id];
    if (id === 0) {
      let n;
      [n, at] = leb(bytes, at);
      name = `custom "${bytes.toString('utf8', at, at + n)}"`;
      if (name === 'custom "name"') {
        let p = at + n;
        while (p < end) {
          const sub = bytes[p];
          let subSize;
          [subSize, p] = leb(bytes, p + 1);
          if (sub === 1) {
            let count, q = p;
            [count, q] = leb(bytes, q);
            for (let i = 0; i < count; ++i) {
              let index, length;
              [index, q] = leb(bytes, q);
              [length, q] = leb(bytes, q);
              names.set(index, bytes.toString('utf8', q, q + length));
              q += length;
            }
          }
          p += subSize;
        }
      }
    } else if (id === 2) {
      let count, p = start;
      [count, p] = leb(bytes, p);
      for (let i = 0; i < count; ++i) {
        let n;
        [n, p] = leb(bytes, p);
        p += n;
        [n, p] = leb(bytes, p);
        p += n;
        const kind = bytes[p++];
        if (kind === 0) { [, p] = leb(bytes, p); ++importedFunctions; }
        else if (kind === 1) { p += 1; const flags = bytes[p++]; [, p] = leb(bytes, p); if (flags & 1) [, p] = leb(bytes, p); }
        else if (kind === 2) { const flags = bytes[p++]; [, p] = leb(bytes, p); if (flags & 1) [, p] = leb(bytes, p); }
        else if (kind === 3) { p += 2; }
      }
    } else if (id === 10) {
      let count, p = start;
      [count, p] = leb(bytes, p);
      for (let i = 0; i < count; ++i) {
        let n;
        const before = p;
        [n, p] = leb(bytes, p);
        p += n;
        bodies.push({ index: importedFunctions + i, size: p - before });
      }
    }
    sections.push({ name, size: end - start });
    at = end;
  }
  for (const b of bodies) b.name = names.get(b.index) || `function ${b.index}`;
  return { total: bytes.length, sections, bodies };
}

function areaOf(name) {
  if (/^glimmora::hosts::web::|^glimmora_web_/.test(name)) return 'the web host and its entry points';
  if (/^glimmora::(hosts|app)::/.test(name)) return 'session, trace, option parser';
  if (/^glimmora::platform::|^dos::/.test(name)) return 'the virtual PC (platform)';
  if (/^glimmora::/.test(name)) return 'the program (core)';
  if (/^asyncify_/.test(name)) return 'Asyncify runtime';
  if (/^(std::|__cxxabiv1|__cxa_|operator new|operator delete|void std::|bool std::|unsigned long std::|char\* std::|.*std::__2::)/.test(name)) {
    return 'C++ library';
  }
  return 'C library and the rest';
}

function moduleParts() {
  if (!cmakeDir) return;
  const named = path.join(cmakeDir, 'glimmora_named.wasm');
  if (!fs.existsSync(named)) {
    console.log(`\n(no ${named}: build it with scripts/build-web.sh glimmora_named for the parts of the module)`);
    return;
  }
  const { sections, bodies } = wasmParts(named);
  const areas = new Map();
  for (const b of bodies) {
    const area = areaOf(b.name);
    areas.set(area, (areas.get(area) || 0) + b.size);
  }
  const shipped = wasmParts(path.join(webDir, 'glimmora.wasm'));
  console.log(`\nThe module's parts (bytes; from the same module built with its functions' names):`);
  for (const [area, size] of [...areas].sort((a, b) => b[1] - a[1])) console.log(`  code: ${area.padEnd(36)} ${String(size).padStart(7)}`);
  for (const s of shipped.sections.filter((x) => x.name !== 'code')) {
    console.log(`  section ${s.name.padEnd(33)} ${String(s.size).padStart(7)}`);
  }
  const biggest = bodies.sort((a, b) => b.size - a.size).slice(0, 8);
  console.log('  largest functions: ' + biggest.map((b) => `${b.name.replace(/\(.*$/, '')} ${b.size}`).join(', '));
  for (const [target, what] of [['glimmora_without_asyncify', 'without Asyncify (cannot run)'],
                                ['glimmora_asyncify_everywhere', 'every function with an indirect call instrumented']]) {
    const file = path.join(cmakeDir, `${target}.wasm`);
    if (fs.existsSync(file)) {
      const size = fs.statSync(file).size;
      console.log(`  the module ${what}: ${size} bytes (the page's: ${shipped.total - size >= 0 ? '+' : ''}${shipped.total - size})`);
    }
  }
}

// Garbage collections seen in a trace of the V8 GC category while `during` runs.
async function countCollections(page, during) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', (e) => events.push(...e.value));
  const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.start', { categories: 'disabled-by-default-v8.gc,v8', transferMode: 'ReportEvents' });
  const result = await during(cdp);
  await cdp.send('Tracing.end');
  await complete;
  const names = {};
  for (const e of events) {
    if (/^(MinorGC|MajorGC|V8\.GC_SCAVENGER|V8\.GCScavenger|V8\.GCFinalizeMC|V8\.GCCompactor)$/.test(e.name) && e.ph !== 'E') {
      names[e.name] = (names[e.name] || 0) + 1;
    }
  }
  return { result, collections: names };
}

async function measureRenderer(server, renderer, viewport) {
  const browser = await launch({ viewport, args: ['--enable-precise-memory-info'] });
  try {
    const started = Date.now();
    const page = await openPage(browser.context, `${server.url}?renderer=${renderer}`);
    await page.waitForFunction(() => window.glimmora && glimmora.frame() >= 1, null, { timeout: 60000, polling: 20 });
    const firstPicture = Date.now() - started;
    const used = await page.evaluate(() => glimmora.renderer());
    await page.evaluate(() => glimmora.measure(true));
    await page.waitForTimeout(2000);  // warm: the start-up and the compiler's first passes are behind
    const { result, collections } = await countCollections(page, async (cdp) => {
      await cdp.send('Performance.enable');
      const metric = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
      const before = await metric();
      const start = await page.evaluate(() => {
        glimmora.resetStats();
        return { refreshes: glimmora.refreshes(), frame: glimmora.frame(), heap: performance.memory.usedJSHeapSize, t: performance.now() };
      });
      await page.waitForTimeout(seconds * 1000);
      const end = await page.evaluate(() => ({ stats: glimmora.stats(), refreshes: glimmora.refreshes(), frame: glimmora.frame(), heap: performance.memory.usedJSHeapSize, t: performance.now() }));
      const after = await metric();
      return { before, after, start, end };
    });
    const { before, after, start, end } = result;
    const s = end.stats;
    const wall = (end.t - start.t) / 1000;
    console.log(`\n${used} at ${viewport.width}x${viewport.height} (asked for ${renderer}), ${fixed(wall, 1)} s:`);
    console.log(`  first picture ${firstPicture} ms after the page was asked for`);
    console.log(`  animation frames ${s.frames} (${fixed(s.frames / wall, 1)} a second), pictures drawn ${s.draws}`);
    console.log(`  program: ${fixed(s.programMs / s.frames)} ms a frame on average, longest ${fixed(s.programMaxMs)} ms`);
    console.log(`  drawing: ${fixed(s.drawMs / Math.max(1, s.draws))} ms a picture drawn on average (${fixed(s.drawMs / s.frames)} ms a frame), longest ${fixed(s.drawMaxMs)} ms`);
    console.log(`  program + drawing: ${fixed((s.programMs + s.drawMs) / s.frames)} ms a frame`);
    const task = (after.TaskDuration - before.TaskDuration) * 1000;
    const script = (after.ScriptDuration - before.ScriptDuration) * 1000;
    console.log(`  main thread busy (all tasks): ${fixed(task / s.frames)} ms a frame, of which script ${fixed(script / s.frames)} ms`);
    console.log(`  program refreshes ${end.refreshes - start.refreshes} in ${fixed(wall, 2)} s: ${fixed((end.refreshes - start.refreshes) / wall, 2)} a second (the display mode's 70.086); program frames ${end.frame - start.frame}`);
    const names = Object.entries(collections).map(([k, v]) => `${k} ${v}`).join(', ') || 'none';
    console.log(`  garbage collections traced: ${names}; JS heap ${start.heap} -> ${end.heap} bytes (${fixed((end.heap - start.heap) / wall / 1024, 2)} KiB a second)`);
    if (page.errors.length) console.log(`  page errors: ${page.errors.join(' | ')}`);
  } finally {
    await browser.close();
  }
}

sizes();
moduleParts();
console.log(`\nMachine: ${os.cpus().length} processors, load average ${os.loadavg().map((v) => v.toFixed(2)).join(' ')}`);
const server = await serve(webDir);
try {
  for (const viewport of [{ width: 1280, height: 720 }, { width: 1920, height: 1080 }]) {
    for (const renderer of ['webgl', '2d']) await measureRenderer(server, renderer, viewport);
  }
} finally {
  server.stop();
}
console.log(`\nMachine load average afterwards: ${os.loadavg().map((v) => v.toFixed(2)).join(' ')}`);
