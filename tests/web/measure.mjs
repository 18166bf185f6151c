// Measures the web page in headless Chromium and reports figures (no pass or fail): the size of its
// files, how long it takes to show the first picture, and per painted frame the main thread's time in
// the program and in drawing, for each way of drawing; the rate of the program's refreshes against
// the wall clock; garbage collections and JavaScript heap growth while it runs.
// Usage: node measure.mjs WEB_DIR [SECONDS]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, openPage, serve } from './lib.mjs';

const webDir = process.argv[2];
const seconds = Number(process.argv[3] || 10);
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
