// Shared by the browser tests and the measurements: serving the built page on 127.0.0.1, starting
// headless Chromium, decoding screenshots.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';

export const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';

// The flags Chromium needs in a closed network without a GPU: nothing of its own goes out.
export const chromiumFlags = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForPort(port, child, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`the web server ended at once (status ${child.exitCode})`);
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => {
        socket.end();
        resolve(true);
      });
      socket.on('error', () => resolve(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`the web server did not listen on port ${port} within ${timeoutMs} ms`);
}

// Serves `folder` on 127.0.0.1 at a free port. Returns {url, requests, stop}; `requests` lists the
// paths asked for, from the server's log.
export async function serve(folder) {
  const port = await freePort();
  const child = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', folder],
                      { stdio: ['ignore', 'ignore', 'pipe'] });
  // The server ends with this process, however it ends.
  const stopServer = () => child.kill('SIGTERM');
  process.on('exit', stopServer);
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    if (process.listenerCount(signal) === 0) process.on(signal, () => process.exit(128 + os.constants.signals[signal]));
  }
  const requests = [];
  let log = '';
  child.stderr.on('data', (chunk) => {
    log += chunk;
    let nl;
    while ((nl = log.indexOf('\n')) >= 0) {
      const line = log.slice(0, nl);
      log = log.slice(nl + 1);
      const m = line.match(/"GET (\S+) HTTP/);
      if (m) requests.push(m[1]);
    }
  });
  await waitForPort(port, child, 10000);
  const stopped = new Promise((resolve) => child.on('exit', resolve));
  return {
    url: `http://127.0.0.1:${port}/`,
    requests,
    stop: () => child.kill('SIGTERM'),
    stopped,
  };
}

// Starts headless Chromium with a fresh profile. `options.args` adds flags, `options.reducedMotion`
// ('reduce' or 'no-preference') sets the media feature, `options.viewport` and
// `options.deviceScaleFactor` emulate a screen. The profile remembers that the visitor chose to play
// plainly, unless `options.firstVisit` (then the page starts with its warning and waits). Throws with
// the reason when it cannot start.
export async function launch(options = {}) {
  if (!fs.existsSync(chromiumPath)) throw new Error(`no browser at ${chromiumPath} (apt-get install chromium)`);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'glimmora-chromium-'));
  const removeProfile = () => fs.rmSync(profile, { recursive: true, force: true });
  process.on('exit', removeProfile);  // also when this process ends early
  let context;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: chromiumPath,
      headless: true,
      args: [...chromiumFlags, ...(options.args || [])],
      // A viewport of null leaves the window as the flags make it (--window-size, a real scale factor).
      viewport: options.viewport === undefined ? { width: 1280, height: 720 } : options.viewport,
      ...(options.viewport === null ? {} : { deviceScaleFactor: options.deviceScaleFactor || 1 }),
      reducedMotion: options.reducedMotion || 'no-preference',
      hasTouch: !!options.hasTouch,
      timeout: 60000,
    });
  } catch (error) {
    removeProfile();
    process.off('exit', removeProfile);
    throw new Error(`Chromium (${chromiumPath}) did not start: ${error.message}`);
  }
  if (!options.firstVisit) {
    await context.addInitScript(() => {
      if (!localStorage.getItem('glimmora.choice')) localStorage.setItem('glimmora.choice', 'plain');
    });
  }
  const close = async () => {
    await context.close().catch(() => {});
    removeProfile();
    process.off('exit', removeProfile);
  };
  return { context, close };
}

// A page of `context` that records console errors and uncaught exceptions.
export async function openPage(context, url) {
  const page = await context.newPage();
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => errors.push(`exception: ${error.message}`));
  page.errors = errors;
  if (url) await page.goto(url);
  return page;
}

// Decodes an 8-bit RGB or RGBA PNG (not interlaced), as Chromium's screenshots are.
export function decodePng(buffer) {
  const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  if (!buffer.subarray(0, 8).equals(signature)) throw new Error('not a PNG');
  let offset = 8;
  let width = 0, height = 0, colourType = 0;
  const data = [];
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const type = buffer.toString('latin1', offset + 4, offset + 8);
    const body = buffer.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const depth = body[8];
      colourType = body[9];
      if (depth !== 8 || (colourType !== 2 && colourType !== 6) || body[12] !== 0) {
        throw new Error(`PNG kind not handled: depth ${depth}, colour type ${colourType}, interlace ${body[12]}`);
      }
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const channels = colourType === 6 ? 4 : 3;
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rgba = Buffer.alloc(width * height * 4);
  const previous = Buffer.alloc(stride);
  const line = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      let v = row[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = v & 255;
    }
    for (let x = 0; x < width; ++x) {
      rgba[(y * width + x) * 4] = line[x * channels];
      rgba[(y * width + x) * 4 + 1] = line[x * channels + 1];
      rgba[(y * width + x) * 4 + 2] = line[x * channels + 2];
      rgba[(y * width + x) * 4 + 3] = channels === 4 ? line[x * channels + 3] : 255;
    }
    line.copy(previous);
  }
  return { width, height, rgba };
}
