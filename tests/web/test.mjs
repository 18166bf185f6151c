// The web page in headless Chromium, served on 127.0.0.1: it loads cleanly and fetches nothing else,
// shows the picture in 4:3 centred on black at every pixel ratio, takes keys and touch as the program
// reads them, keeps its own keys (pause, help, moving between its buttons) from the program, names
// the picture for screen readers, ends with the exit message (readable and linked on a phone), records
// the very trace of the native headless run, reports bad addresses, starts paused when reduced motion
// is asked for, keeps the program's refresh rate whatever the paint rate, can be installed, and opens
// without the network once loaded.
// Usage: node test.mjs WEB_DIR NATIVE_GLIMMORA
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { decodePng, launch, openPage, serve } from './lib.mjs';

const [webDir, native] = process.argv.slice(2);
if (!webDir || !native) {
  console.error('usage: node test.mjs WEB_DIR NATIVE_GLIMMORA');
  process.exit(2);
}
for (const f of ['index.html', 'glimmora.js', 'glimmora.wasm']) {
  if (!fs.existsSync(path.join(webDir, f))) throw new Error(`${webDir}/${f} is missing: build the page first`);
}

const kRefreshMs = (800 * 449) / 25175;  // the display mode's refresh, 14.268 ms
// What the page is made of, as served.
const pageFiles = ['/', '/index.html', '/glimmora.js', '/glimmora.wasm', '/manifest.json',
                   '/icons/glimmora-32.png', '/icons/glimmora-192.png', '/icons/glimmora-512.png'];
const server = await serve(webDir);
const failures = [];

async function check(name, body) {
  const started = Date.now();
  try {
    await body();
    console.log(`ok   ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (error) {
    failures.push(name);
    console.log(`FAIL ${name}: ${error && error.stack || error}`);
  }
}

const until = (page, predicate, arg, timeout = 30000) =>
  page.waitForFunction(predicate, arg, { timeout, polling: 50 });
const started = (page) => until(page, () => window.glimmora && glimmora.frame() >= 1);
const events = (text) => text.trim().split('\n').filter(Boolean).map((line) => JSON.parse(line));
const trace = async (page) => events(await page.evaluate(() => glimmora.trace()));
const keysRead = (list) => list.filter((e) => e.event === 'key').map((e) => e.code);

function assertNoErrors(page) {
  assert.deepEqual(page.errors, [], 'errors on the page');
}

// The native program's trace for the same settings, and its exit status.
function nativeTrace(words) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'glimmora-web-test-'));
  process.on('exit', () => fs.rmSync(folder, { recursive: true, force: true }));
  const file = path.join(folder, 'native.jsonl');
  const args = ['--headless', `--trace=${file}`, ...words];
  const result = spawnSync(native, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  // A run exits with the number of words on its command line.
  assert.equal(result.status, 1 + args.length, `${native} ${args.join(' ')}: ${result.error || `status ${result.status}`}`);
  const list = events(fs.readFileSync(file, 'utf8'));
  fs.rmSync(path.dirname(file), { recursive: true, force: true });
  return list;
}

// The largest rectangle of 4:3 in a viewport, centred, as the page must place the picture.
function fit(width, height) {
  let w = width;
  let h = Math.round((w * 3) / 4);
  if (h > height) {
    h = height;
    w = Math.min(Math.round((h * 4) / 3), width);
  }
  return { x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), w, h };
}

// The page's buttons and the controls shown at start lie over the picture and the black around it;
// the checks of the picture alone take them away.
const hideOverlays = (page) => page.addStyleTag({ content: '#hint, #control, #help-button { display: none !important; }' });

function colourCount(image, rect) {
  const colours = new Set();
  for (let y = rect.y; y < rect.y + rect.h; y += 2) {
    for (let x = rect.x; x < rect.x + rect.w; x += 2) {
      const i = (y * image.width + x) * 4;
      colours.add((image.rgba[i] << 16) | (image.rgba[i + 1] << 8) | image.rgba[i + 2]);
    }
  }
  return colours.size;
}

function nonBlackOutside(image, rect) {
  let n = 0;
  for (let y = 0; y < image.height; ++y) {
    for (let x = 0; x < image.width; ++x) {
      if (x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h) continue;
      const i = (y * image.width + x) * 4;
      if (image.rgba[i] | image.rgba[i + 1] | image.rgba[i + 2]) ++n;
    }
  }
  return n;
}

// Rows and columns at the rectangle's edges that are not all black: the picture reaches its edges.
function edgesLit(image, rect) {
  const lit = (x0, y0, dx, dy, n) => {
    for (let k = 0; k < n; ++k) {
      const i = ((y0 + dy * k) * image.width + x0 + dx * k) * 4;
      if (image.rgba[i] | image.rgba[i + 1] | image.rgba[i + 2]) return true;
    }
    return false;
  };
  return [lit(rect.x, rect.y, 1, 0, rect.w), lit(rect.x, rect.y + rect.h - 1, 1, 0, rect.w),
          lit(rect.x, rect.y, 0, 1, rect.h), lit(rect.x + rect.w - 1, rect.y, 0, 1, rect.h)].every(Boolean);
}

// --- The long one first, in a browser of its own: the trace of two runs against the native program's
const traceRuns = [
  { query: 'seed=7&keys=500:1&frames=2500&P=300&C=0', words: ['--seed=7', '--keys=500:1', '--frames=2500', 'P300', 'C0'] },
  { query: 'seed=4242&keys=90:1,1700:1,1701:x&frames=3000&P=300&C=2',
    words: ['--seed=4242', '--keys=90:1,1700:1,1701:x', '--frames=3000', 'P300', 'C2'] },
];
const traceBrowser = await launch();
const traceStart = Date.now();
const tracePages = await Promise.all(traceRuns.map((run) => openPage(traceBrowser.context, `${server.url}?${run.query}`)));

const browser = await launch();
try {
  await check('the page loads without errors and fetches nothing but its own files', async () => {
    server.requests.length = 0;
    const page = await openPage(browser.context, `${server.url}?seed=1`);
    await started(page);
    await page.waitForTimeout(500);
    assertNoErrors(page);
    const paths = new Set(server.requests.map((r) => r.replace(/\?.*$/, '')));
    for (const p of paths) assert.ok(pageFiles.includes(p), `fetched ${p}`);
    assert.ok(paths.has('/glimmora.wasm') && paths.has('/glimmora.js'));
    assert.equal(await page.evaluate(() => glimmora.renderer()), '2d');
    await page.close();
  });

  await check('after two seconds the picture is on screen: many colours, 4:3, centred on black', async () => {
    const page = await openPage(browser.context, `${server.url}?seed=3`);
    for (const viewport of [{ width: 1280, height: 720 }, { width: 600, height: 900 }]) {
      await page.setViewportSize(viewport);
      await started(page);
      await hideOverlays(page);
      await page.waitForTimeout(2000);
      const image = decodePng(await page.screenshot());
      const rect = fit(viewport.width, viewport.height);
      assert.equal(nonBlackOutside(image, rect), 0, `${viewport.width}x${viewport.height}: light outside ${JSON.stringify(rect)}`);
      assert.ok(edgesLit(image, rect), `${viewport.width}x${viewport.height}: the picture does not fill ${JSON.stringify(rect)}`);
      const colours = colourCount(image, rect);
      assert.ok(colours > 200, `${viewport.width}x${viewport.height}: only ${colours} colours`);
    }
    assertNoErrors(page);
    await page.close();
  });

  // Emulated screens (what DevTools' device mode and test drivers use) and real scale factors, at a
  // desktop and then a phone size (the page measures itself again when the window changes): the
  // picture fills its 4:3 rectangle of the screenshot, which has the device's pixels.
  // GLIMMORA_WEB_SCREENSHOTS=DIR keeps the screenshots to look at.
  await check('the picture fills its rectangle at pixel ratios 1, 2 and 3, emulated and real, desktop and phone', async () => {
    const keep = process.env.GLIMMORA_WEB_SCREENSHOTS;
    if (keep) fs.mkdirSync(keep, { recursive: true });
    const sizes = [{ name: 'desktop', width: 1280, height: 720 }, { name: 'phone', width: 390, height: 844 }];
    for (const ratio of [1, 2, 3]) {
      for (const kind of ['emulated', 'real']) {
        const screen = await launch(kind === 'emulated'
          ? { viewport: sizes[0], deviceScaleFactor: ratio }
          : { viewport: null, args: [`--force-device-scale-factor=${ratio}`, `--window-size=${sizes[0].width},${sizes[0].height}`] });
        try {
          // No scene change (and its fade to black) while the two sizes are looked at.
          const page = await openPage(screen.context, `${server.url}?seed=3&P=5000`);
          await started(page);
          await hideOverlays(page);
          for (const size of sizes) {
            const label = `${size.name} ${size.width}x${size.height} at ${ratio}, ${kind}`;
            if (kind === 'emulated') {
              await page.setViewportSize({ width: size.width, height: size.height });
            } else {
              // The window's size, its frame added, so that the page gets the size asked for.
              const cdp = await page.context().newCDPSession(page);
              const { windowId } = await cdp.send('Browser.getWindowForTarget');
              const frame = await page.evaluate(() => outerHeight - innerHeight);
              await cdp.send('Browser.setWindowBounds', { windowId, bounds: { width: size.width, height: size.height + frame } });
              await cdp.detach();
            }
            await until(page, (s) => innerWidth === s.width && innerHeight === s.height, size, 10000);
            // Faded in, and painted in the place for this size.
            const css = fit(size.width, size.height);
            await until(page, () => glimmora.refreshes() > 150);
            await until(page, (r) => {
              const box = document.getElementById('screen').getBoundingClientRect();
              return Math.abs(box.width - r.w) <= 1 && Math.abs(box.height - r.h) <= 1;
            }, css, 10000).catch(async () => {
              const box = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().toJSON());
              assert.fail(`${label}: the picture is ${box.width}x${box.height} CSS pixels at ${box.x},${box.y}, not ${css.w}x${css.h}`);
            });
            const rendered = await page.evaluate(() => glimmora.refreshes());
            await until(page, (r) => glimmora.refreshes() > r + 2, rendered);
            assert.equal(await page.evaluate(() => devicePixelRatio), ratio, `${label}: the page's ratio`);
            const shot = await page.screenshot();
            if (keep) fs.writeFileSync(path.join(keep, `${size.name}-${ratio}-${kind}.png`), shot);
            const image = decodePng(shot);
            assert.deepEqual([image.width, image.height], [size.width * ratio, size.height * ratio], label);
            // With a real factor the picture is placed on the device's pixels; emulated, the browser
            // places boxes on whole CSS pixels, so the rectangle is fitted in those.
            const rect = kind === 'real' ? fit(image.width, image.height)
                                         : { x: css.x * ratio, y: css.y * ratio, w: css.w * ratio, h: css.h * ratio };
            assert.equal(nonBlackOutside(image, rect), 0, `${label}: light outside ${JSON.stringify(rect)}`);
            assert.ok(edgesLit(image, rect), `${label}: the picture does not fill ${JSON.stringify(rect)}`);
            assert.ok(colourCount(image, rect) > 200, `${label}: too few colours`);
          }
          assertNoErrors(page);
        } finally {
          await screen.close();
        }
      }
    }
  });

  await check('"1" starts a scene change, Escape ends the run with the exit message, and it runs again', async () => {
    const page = await openPage(browser.context, `${server.url}?seed=5&P=5000&C=0`);
    await started(page);
    await page.keyboard.press('1');
    await until(page, () => glimmora.trace().includes('"event":"switch"'), null, 20000);
    let list = await trace(page);
    const key = list.find((e) => e.event === 'key');
    assert.equal(key.code, 49);
    const choice = list.find((e) => e.event === 'choice');
    assert.equal(choice.frame, key.frame, 'the choice comes at the end of the frame that read "1"');
    assert.equal(list.find((e) => e.event === 'switch').frame, key.frame + 201);
    assert.equal(await page.evaluate(() => glimmora.state()), 'suspended');

    await page.keyboard.press('Escape');
    await until(page, () => glimmora.state() === 'ended', null, 5000);
    list = await trace(page);
    assert.equal(list.at(-2).event, 'key');
    assert.equal(list.at(-2).code, 27);
    assert.deepEqual(list.at(-1), { event: 'end', frame: list.at(-2).frame, status: 4 });
    const text = await page.evaluate(() => glimmora.text());
    assert.match(text, /^\nGlimmora version 1\.21 {5}\(\d\d:\d\d:\d\d [A-Z][a-z]{2} \d\d \d{4}\)\n\n/);
    assert.match(text, /\nemail: \S+@\S+\nwww: {3}\S+/);
    const shown = await page.evaluate(() => ({
      text: !document.getElementById('text').hidden,
      canvas: !document.getElementById('screen').hidden,
      again: !document.getElementById('again').hidden,
      version: getComputedStyle(document.querySelector('#text .row:nth-child(2) span')).color,
      email: getComputedStyle([...document.querySelectorAll('#text .row')].find((r) => r.textContent.startsWith('email')).firstChild).color,
    }));
    assert.deepEqual(shown, { text: true, canvas: false, again: true, version: 'rgb(255, 255, 255)', email: 'rgb(85, 85, 255)' });
    const image = decodePng(await page.screenshot());
    assert.ok(colourCount(image, { x: 0, y: 0, w: 1280, h: 720 }) > 3, 'the exit message is not on the screen');

    await page.keyboard.press('Enter');  // the focused "Run again"
    await until(page, () => glimmora.state() !== 'ended' && glimmora.frame() >= 1, null, 10000);
    list = await trace(page);
    assert.equal(list.filter((e) => e.event === 'end').length, 0, 'a new run, a new trace');
    assertNoErrors(page);
    await page.close();
  });

  await check('keys reach the program with their console codes; F is the page\'s full screen', async () => {
    const page = await openPage(browser.context, `${server.url}?seed=6&C=0`);
    await started(page);
    for (const key of ['ArrowUp', 'F1', 'a', 'Shift+A', 'Alt+x', 'Control+Home', 'Enter']) {
      await page.keyboard.press(key);
      await page.waitForTimeout(60);
    }
    await page.keyboard.press('f');
    await until(page, () => document.fullscreenElement !== null, null, 5000);
    await page.mouse.dblclick(640, 360);
    await until(page, () => document.fullscreenElement === null, null, 5000);
    await until(page, () => glimmora.trace().split('"event":"key"').length - 1 >= 11, null, 5000);
    await page.waitForTimeout(300);
    assert.deepEqual(keysRead(await trace(page)), [0, 72, 0, 59, 97, 65, 0, 45, 0, 119, 13]);
    // The pointer hides after a moment of stillness and shows when moved.
    await page.mouse.move(100, 100);
    assert.equal(await page.evaluate(() => document.body.classList.contains('still')), false);
    await until(page, () => document.body.classList.contains('still'), null, 4000);
    assertNoErrors(page);
    await page.close();
  });

  await check('keyboard and screen readers: the controls at start, Tab to Pause and help, Space pauses, ? helps', async () => {
    const page = await openPage(browser.context, `${server.url}?seed=15&P=5000&C=0`);
    await started(page);
    // The controls for a keyboard, for the first seconds, then gone.
    const hint = await page.locator('#hint').innerText();
    for (const part of ['1', 'Esc', 'Space', 'F', '?']) assert.ok(hint.includes(part), `"${part}" not in the hint: ${hint}`);
    await until(page, () => document.getElementById('hint').hidden, null, 15000);
    // The picture is named, and described by the table of keys.
    const picture = page.getByRole('img', { name: /Glimmora/ });
    assert.equal(await picture.count(), 1, 'no labelled picture');
    const description = await page.evaluate(() =>
      document.getElementById(document.getElementById('screen').getAttribute('aria-describedby')).textContent);
    assert.match(description, /Esc[\s\S]*ends the show/);

    // The buttons hide with the pointer, and Tab brings them back, one after the other.
    await until(page, () => document.body.classList.contains('still'), null, 5000);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'control');
    assert.ok(await page.locator('#control').isVisible(), 'Pause has the focus but is not shown');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'gentle');
    assert.ok(await page.locator('#gentle').isVisible(), 'Gentle colours has the focus but is not shown');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'help-button');
    assert.ok(await page.locator('#help-button').isVisible());
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => glimmora.playing()), false, 'Enter on Pause did not pause');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => glimmora.playing()), true, 'Enter on Play did not play');
    await page.evaluate(() => document.activeElement.blur());

    // Space: time stands still, and goes on again.
    await page.keyboard.press(' ');
    const held = await page.evaluate(() => ({ playing: glimmora.playing(), refreshes: glimmora.refreshes() }));
    assert.equal(held.playing, false);
    await page.waitForTimeout(700);
    assert.equal(await page.evaluate(() => glimmora.refreshes()), held.refreshes, 'time moved while paused');
    await page.keyboard.press(' ');
    await until(page, (r) => glimmora.refreshes() > r + 10, held.refreshes, 5000);

    // ? opens the help with the focus in it; Escape closes it and does not end the run.
    await page.keyboard.press('?');
    assert.ok(await page.locator('#help').isVisible());
    assert.equal(await page.getByRole('dialog', { name: 'Glimmora' }).count(), 1);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'help-close');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#help').isVisible(), false);
    await page.waitForTimeout(300);
    assert.notEqual(await page.evaluate(() => glimmora.state()), 'ended');
    // None of the page's keys reached the program; Escape now ends the run.
    assert.deepEqual(keysRead(await trace(page)), []);
    await page.keyboard.press('Escape');
    await until(page, () => glimmora.state() === 'ended', null, 5000);
    assert.deepEqual(keysRead(await trace(page)), [27]);
    assertNoErrors(page);
    await page.close();
  });

  await check('the exit screen: 80 columns on a wide screen, flowing and readable on a phone, with links', async () => {
    const keep = process.env.GLIMMORA_WEB_SCREENSHOTS;
    for (const device of [
      { name: 'desktop', options: { viewport: { width: 1280, height: 720 } }, flow: false, keys: /^Keys: Esc ends the show/ },
      { name: 'phone', options: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true },
        flow: true, keys: /^Touch: a long press ends the show, a tap brings the next scene\./ },
    ]) {
      const screen = await launch(device.options);
      try {
        const page = await openPage(screen.context, `${server.url}?keys=0:esc`);
        await until(page, () => window.glimmora && glimmora.state() === 'ended');
        if (keep) await page.screenshot({ path: path.join(keep, `exit-${device.name}.png`) });
        const seen = await page.evaluate(() => {
          const box = document.getElementById('text');
          const rows = [...box.querySelectorAll('.row')].filter((r) => !r.hidden);
          const rect = box.getBoundingClientRect();
          const again = document.getElementById('again').getBoundingClientRect();
          return {
            flow: box.classList.contains('flow'),
            rows: rows.length,
            lines: rows.map((r) => r.textContent.trimEnd()),
            width: rect.width,
            overflow: box.scrollWidth - box.clientWidth,
            // The height of a capital as drawn, in CSS pixels: the font's size after any scaling.
            size: parseFloat(getComputedStyle(box.querySelector('.rows')).fontSize) *
                  (new DOMMatrix(getComputedStyle(box.querySelector('.rows')).transform).a || 1),
            links: [...box.querySelectorAll('a')].map((a) => ({ text: a.textContent, href: a.getAttribute('href') })),
            againBelowText: again.top >= rows[rows.length - 1].getBoundingClientRect().bottom,
            againInside: again.right <= innerWidth && again.bottom <= innerHeight,
          };
        });
        const label = device.name;
        assert.equal(seen.flow, device.flow, `${label}: flowing`);
        assert.ok(seen.lines.some((l) => device.keys.test(l)), `${label}: no line fits ${device.keys}:\n${seen.lines.join('\n')}`);
        assert.deepEqual(seen.links, [{ text: 'hello@glimmora.org', href: 'mailto:hello@glimmora.org' },
                                      { text: 'https://glimmora.org/', href: 'https://glimmora.org/' }], label);
        assert.ok(seen.size >= 14, `${label}: text ${seen.size.toFixed(1)} px`);
        assert.ok(seen.overflow <= 0, `${label}: the text is ${seen.overflow} px wider than the screen`);
        assert.ok(seen.againInside, `${label}: "Run again" is off the screen`);
        if (device.flow) {
          // The line the console wrapped at the 80th column is one line again, and nothing below it.
          assert.ok(seen.lines.some((l) => /palette alone\.$/.test(l)), `${label}:\n${seen.lines.join('\n')}`);
          assert.ok(seen.rows < 12 && seen.againBelowText, `${label}: ${seen.rows} rows`);
        } else {
          assert.equal(seen.rows, 25);
          assert.equal(seen.width, fit(1280, 720).w, `${label}: the screen is not the picture's width`);
        }
        assertNoErrors(page);
      } finally {
        await screen.close();
      }
    }
  });

  await check('metadata: a description, the desktop\'s icons, a manifest that makes the page installable', async () => {
    const page = await openPage(browser.context, `${server.url}?seed=16`);
    await started(page);
    const head = await page.evaluate(() => ({
      description: document.querySelector('meta[name="description"]')?.content || '',
      icons: [...document.querySelectorAll('link[rel~="icon"], link[rel="apple-touch-icon"]')].map((l) => l.getAttribute('href')),
      ogImages: [...document.querySelectorAll('meta[property="og:image"]')].map((m) => m.content),
    }));
    assert.ok(head.description.length > 40 && /Glimmora/.test(head.description), head.description);
    const cdp = await page.context().newCDPSession(page);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, [], 'manifest errors');
    assert.equal(manifest.url, `${server.url}manifest.json`);
    assert.deepEqual(await cdp.send('Page.getInstallabilityErrors'), { installabilityErrors: [] });
    const declared = JSON.parse(manifest.data);
    assert.equal(declared.name, 'Glimmora');
    // Every icon and image named is a file of the page, a PNG of the size it claims.
    const named = [...head.icons.map((href) => ({ href })), ...head.ogImages.map((href) => ({ href })),
                   ...declared.icons.map((icon) => ({ href: icon.src, sizes: icon.sizes }))];
    assert.ok(declared.icons.some((icon) => icon.sizes === '512x512') && declared.icons.some((icon) => icon.sizes === '192x192'));
    for (const icon of named) {
      const url = new URL(icon.href, server.url);
      assert.ok(pageFiles.includes(url.pathname), `${icon.href} is not one of the page's files`);
      const image = decodePng(fs.readFileSync(path.join(webDir, url.pathname)));
      if (icon.sizes) assert.equal(`${image.width}x${image.height}`, icon.sizes, icon.href);
    }
    // They are the desktop's icon, as the native build's tools make it now.
    const tools = path.dirname(native);
    const iconTool = path.join(tools, 'glimmora-icon');
    assert.ok(fs.existsSync(iconTool), `no ${iconTool} next to the native program: cannot check the page's icons`);
    const scene = fs.readFileSync(new URL('../../packaging/CMakeLists.txt', import.meta.url), 'utf8')
      .match(/^set\(GLIMMORA_ICON_SCENE (\d+)\)$/m)[1];
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'glimmora-web-icons-'));
    try {
      const run = (program, args) => {
        const result = spawnSync(program, args, { stdio: ['ignore', 'ignore', 'pipe'], encoding: 'utf8' });
        assert.equal(result.status, 0, `${program} ${args.join(' ')}: ${result.stderr}`);
      };
      run(native, ['--export-scene', scene, path.join(folder, 'scene.png')]);
      run(iconTool, [path.join(folder, 'scene.png'), folder, '32', '192', '512']);
      for (const size of [32, 192, 512]) {
        const made = decodePng(fs.readFileSync(path.join(folder, `${size}x${size}`, 'glimmora.png')));
        const shipped = decodePng(fs.readFileSync(path.join(webDir, 'icons', `glimmora-${size}.png`)));
        assert.ok(made.rgba.equals(shipped.rgba),
                  `icons/glimmora-${size}.png is not what the tools make now: run scripts/make-web-icons.sh`);
      }
    } finally {
      fs.rmSync(folder, { recursive: true, force: true });
    }
    assertNoErrors(page);
    await page.close();
  });

  await check('an address with bad values shows what is wrong, not a blank page', async () => {
    const page = await openPage(browser.context, `${server.url}?seed=abc&P=12x&scale=fuzzy&colour=red`);
    const box = page.locator('#problem');
    await box.waitFor({ state: 'visible', timeout: 15000 });
    const text = await box.innerText();
    for (const part of ["seed: option --seed takes a whole number from 0 to 65535, not 'abc'",
                        "P: takes a whole number from 0 to 65535", "not '12x'",
                        "scale: option --scale-mode takes sharp, smooth or nearest, not 'fuzzy'",
                        "unknown parameter 'colour'", 'Start with the default settings']) {
      assert.ok(text.includes(part), `missing "${part}" in:\n${text}`);
    }
    assert.equal(await page.evaluate(() => glimmora.state()), 'failed');
    assert.equal(await page.locator('#screen').isVisible(), false);
    assertNoErrors(page);
    await page.close();
  });

  await check('the program keeps its refresh rate at 60, 120 and 144 paints a second, and after a gap', async () => {
    for (const rate of [60, 120, 144]) {
      const page = await openPage(browser.context);
      // The page's animation frames at `rate` a second of a made-up clock that runs as fast as the
      // page takes them, to 5 s; then one frame after a gap of a minute (a hidden tab).
      await page.addInitScript((hz) => {
        let stamp = 0;
        let stop = 5000;
        let waiting = null;
        const next = () => {
          if (!waiting || stamp >= stop) return;
          stamp += 1000 / hz;
          const callback = waiting;
          waiting = null;
          callback(stamp);
        };
        window.requestAnimationFrame = (callback) => {
          waiting = callback;
          setTimeout(next, 0);
          return 1;
        };
        window.cancelAnimationFrame = () => { waiting = null; };
        window.paint = { stamp: () => stamp, gap(ms) { stamp += ms; stop = stamp + 1000 / hz; setTimeout(next, 0); } };
      }, rate);
      await page.goto(`${server.url}?seed=8&C=30`);
      await until(page, () => window.paint && paint.stamp() >= 5000, null, 60000);
      await page.waitForTimeout(100);
      const at5 = await page.evaluate(() => ({ refreshes: glimmora.refreshes(), stamp: paint.stamp() }));
      // Played time runs from the first frame (at 1000/rate) to the last.
      const played = at5.stamp - 1000 / rate;
      assert.ok(Math.abs(at5.refreshes - played / kRefreshMs) <= 1,
                `${rate} Hz: ${at5.refreshes} refreshes in ${played.toFixed(1)} ms (expected ${(played / kRefreshMs).toFixed(1)})`);
      // A minute without frames plays as the longest step, one second; after the page was hidden, as
      // nothing at all.
      await page.evaluate(() => paint.gap(60000));
      await page.waitForTimeout(200);
      const afterGap = await page.evaluate(() => glimmora.refreshes());
      assert.ok(Math.abs(afterGap - at5.refreshes - 1000 / kRefreshMs) <= 1,
                `${rate} Hz: ${afterGap - at5.refreshes} refreshes after a minute's gap`);
      await page.evaluate(() => {
        document.dispatchEvent(new Event('visibilitychange'));
        paint.gap(60000);
      });
      await page.waitForTimeout(200);
      assert.equal(await page.evaluate(() => glimmora.refreshes()), afterGap, `${rate} Hz: hidden time was played`);
      assertNoErrors(page);
      await page.close();
    }
  });

  await check('the seasonal greeting on its dates, in its colour', async () => {
    for (const [date, greeting, colour] of [
      [new Date(2024, 11, 24, 12), 'MERRY CHRISTMAS!', 'rgb(255, 85, 85)'],
      [new Date(2025, 0, 3, 12), 'HAPPY NEW YEAR!', 'rgb(85, 255, 85)'],
      [new Date(2024, 11, 21, 12), null, null],
    ]) {
      const page = await browser.context.newPage();
      await page.clock.setFixedTime(date);
      await page.goto(`${server.url}?keys=0:esc`);
      await until(page, () => window.glimmora && glimmora.state() === 'ended');
      const found = await page.evaluate(() => {
        const row = [...document.querySelectorAll('#text .row')].find((r) => /MERRY|HAPPY/.test(r.textContent));
        return row ? { text: row.textContent.trim(), colour: getComputedStyle(row.firstChild).color } : null;
      });
      assert.deepEqual(found, greeting ? { text: greeting, colour } : null, date.toDateString());
      await page.close();
    }
  });

  await check('touch: a tap is "1", a long press is Escape', async () => {
    const touchBrowser = await launch({ hasTouch: true });
    try {
      const page = await openPage(touchBrowser.context, `${server.url}?seed=9&P=5000&C=0`);
      await started(page);
      await page.touchscreen.tap(640, 360);
      await until(page, () => glimmora.trace().includes('"event":"choice"'), null, 5000);
      const cdp = await page.context().newCDPSession(page);
      const point = [{ x: 640, y: 360 }];
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point });
      await page.waitForTimeout(900);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      await until(page, () => glimmora.state() === 'ended', null, 5000);
      assert.deepEqual(keysRead(await trace(page)), [49, 27]);
      assertNoErrors(page);
    } finally {
      await touchBrowser.close();
    }
  });

  await check('reduced motion: the page starts paused on a still picture and plays when asked', async () => {
    const still = await launch({ reducedMotion: 'reduce' });
    try {
      const page = await openPage(still.context, `${server.url}?seed=10`);
      await started(page);
      await page.waitForTimeout(2000);
      const paused = await page.evaluate(() => ({
        playing: glimmora.playing(), frame: glimmora.frame(), refreshes: glimmora.refreshes(),
        note: document.getElementById('paused').innerText,
        noteShown: !document.getElementById('paused').hidden,
      }));
      assert.equal(paused.playing, false);
      assert.equal(paused.frame, 1);
      assert.ok(paused.noteShown && /photosensitive/.test(paused.note) && /Play/.test(paused.note), paused.note);
      assert.equal((await trace(page)).filter((e) => e.event === 'upload').length, 3, 'uploads while paused');
      const image = decodePng(await page.screenshot());
      assert.ok(colourCount(image, fit(1280, 720)) > 200, 'no still picture');
      await page.waitForTimeout(1000);
      assert.equal(await page.evaluate(() => glimmora.refreshes()), paused.refreshes, 'time moved while paused');
      // Playing from the note with reduced motion is gentle unless chosen otherwise: Enter plays gently.
      await page.keyboard.press('Enter');
      await until(page, (r) => glimmora.refreshes() > r + 30, paused.refreshes, 5000);
      assert.equal(await page.locator('#paused').isVisible(), false);
      assert.equal(await page.evaluate(() => glimmora.gentle()), true, 'played plainly');
      assertNoErrors(page);
    } finally {
      await still.close();
    }
  });

  await check('first visit: the warning and two ways to play, remembered; gentle=1 and the toggle', async () => {
    const warning = 'Photosensitivity warning: this display shows moving stripes and changing colours that may ' +
                    'trigger seizures in people with photosensitive epilepsy. Its gentle mode is softer and ' +
                    'changes slowly.';
    const visitor = await launch({ firstVisit: true });
    try {
      const page = await openPage(visitor.context, `${server.url}?seed=10`);
      await started(page);
      const first = await page.evaluate(() => ({
        playing: glimmora.playing(), refreshes: glimmora.refreshes(), gentle: glimmora.gentle(),
        note: document.getElementById('paused-note').textContent.replace(/\s+/g, ' ').trim(),
        why: !document.getElementById('paused-why').hidden,
      }));
      assert.equal(first.playing, false, 'a first visit plays before the warning is read');
      assert.equal(first.note, warning);
      assert.equal(first.why, false, 'reduced motion given as the reason without it');
      assert.equal(first.gentle, false);
      await page.waitForTimeout(500);
      assert.equal(await page.evaluate(() => glimmora.refreshes()), first.refreshes, 'time moved behind the note');
      await page.locator('#play').click();
      await until(page, (r) => glimmora.refreshes() > r + 30, first.refreshes, 5000);
      assert.equal(await page.evaluate(() => glimmora.gentle()), false);

      // The next visit plays at once, as chosen; the toggle turns the gentle colours on and is remembered.
      await page.reload();
      await started(page);
      assert.equal(await page.evaluate(() => glimmora.playing()), true);
      assert.equal(await page.locator('#paused').isVisible(), false);
      // The controls show while the pointer moves.
      await page.mouse.move(300, 300);
      await page.mouse.move(320, 310);
      await page.getByRole('button', { name: 'Gentle colours' }).click();
      assert.equal(await page.evaluate(() => glimmora.gentle()), true);
      assert.equal(await page.getByRole('button', { name: 'Gentle colours' }).getAttribute('aria-pressed'), 'true');
      await page.reload();
      await started(page);
      assert.deepEqual(await page.evaluate(() => [glimmora.playing(), glimmora.gentle()]), [true, true]);
      // The address wins over what was remembered.
      await page.goto(`${server.url}?seed=10&gentle=0`);
      await started(page);
      assert.deepEqual(await page.evaluate(() => [glimmora.playing(), glimmora.gentle()]), [true, false]);
      assertNoErrors(page);
      await page.close();

      // Another first visit with gentle=1 in the address: the note, then gentle colours fading in.
      const other = await launch({ firstVisit: true });
      try {
        const fresh = await openPage(other.context, `${server.url}?seed=10&gentle=1`);
        await started(fresh);
        assert.deepEqual(await fresh.evaluate(() => [glimmora.playing(), glimmora.gentle()]), [false, true]);
        await fresh.getByRole('button', { name: /Play gently/ }).click();
        await until(fresh, () => glimmora.playing() && glimmora.refreshes() > 150, null, 10000);
        assert.equal(await fresh.evaluate(() => localStorage.getItem('glimmora.choice')), 'gentle');
        assertNoErrors(fresh);
      } finally {
        await other.close();
      }
    } finally {
      await visitor.close();
    }
  });

  await check('on a phone the warning fits the screen', async () => {
    const phone = await launch({ firstVisit: true, viewport: { width: 360, height: 640 }, deviceScaleFactor: 2,
                                 hasTouch: true });
    try {
      const page = await openPage(phone.context, `${server.url}?seed=10`);
      await started(page);
      const box = await page.locator('#paused').boundingBox();
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= 360 && box.y + box.height <= 640,
                `the note at ${JSON.stringify(box)} leaves the 360x640 screen`);
      assert.ok(box.width >= 0.85 * 360, `the note is squeezed to ${box.width} of 360 pixels`);
      for (const id of ['#play-gently', '#play']) {
        const button = await page.locator(id).boundingBox();
        assert.ok(button && button.x >= 0 && button.x + button.width <= 360 && button.y + button.height <= 640,
                  `${id}: ${JSON.stringify(button)}`);
      }
      assertNoErrors(page);
    } finally {
      await phone.close();
    }
  });

  await check('sharp, smooth and nearest scaling; WebGL draws what the 2D canvas draws', async () => {
    // The still picture of reduced motion: the same for the same seed, whatever draws it.
    const still = await launch({ reducedMotion: 'reduce' });
    try {
      const shots = {};
      for (const query of ['renderer=2d&scale=nearest', 'renderer=webgl&scale=nearest', 'renderer=2d&scale=sharp',
                           'renderer=webgl&scale=sharp', 'renderer=2d&scale=smooth']) {
        const page = await openPage(still.context, `${server.url}?seed=12&${query}`);
        await started(page);
        await page.waitForTimeout(500);
        shots[query] = decodePng(await page.screenshot());
        assertNoErrors(page);
        await page.close();
      }
      const difference = (a, b) => {
        let most = 0, sum = 0;
        for (let i = 0; i < a.rgba.length; i += 4) {
          for (let c = 0; c < 3; ++c) {
            const d = Math.abs(a.rgba[i + c] - b.rgba[i + c]);
            most = Math.max(most, d);
            sum += d;
          }
        }
        return { most, mean: sum / (a.rgba.length * 0.75) };
      };
      const nearest = difference(shots['renderer=2d&scale=nearest'], shots['renderer=webgl&scale=nearest']);
      assert.ok(nearest.mean < 0.5, `nearest: 2D and WebGL differ by ${JSON.stringify(nearest)}`);
      const sharp = difference(shots['renderer=2d&scale=sharp'], shots['renderer=webgl&scale=sharp']);
      assert.ok(sharp.mean < 2, `sharp: 2D and WebGL differ by ${JSON.stringify(sharp)}`);
      // Smooth differs from sharp (it blurs across every source pixel), sharp from nearest only little.
      const blur = difference(shots['renderer=2d&scale=smooth'], shots['renderer=2d&scale=sharp']);
      const edge = difference(shots['renderer=2d&scale=sharp'], shots['renderer=2d&scale=nearest']);
      assert.ok(blur.mean > edge.mean, `smooth/sharp ${JSON.stringify(blur)}, sharp/nearest ${JSON.stringify(edge)}`);
    } finally {
      await still.close();
    }
  });

  // Last of the checks that load the page: it stops the web server (the trace runs have all they need).
  await check('once loaded, the page opens without the network', async () => {
    const page = await openPage(browser.context, `${server.url}?seed=13`);
    await started(page);
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await until(page, () => navigator.serviceWorker.controller !== null, null, 10000);
    server.stop();
    await server.stopped;
    await page.goto(`${server.url}?seed=14&C=0`);
    await started(page);
    assert.equal(await page.evaluate(() => glimmora.state()), 'suspended');
    await page.close();
  });

  await check('the trace equals the native headless run\'s, event for event (two seeds, thousands of frames)', async () => {
    for (let i = 0; i < traceRuns.length; ++i) {
      const run = traceRuns[i];
      const page = tracePages[i];
      await until(page, () => window.glimmora && glimmora.state() === 'ended', null, 240000);
      console.log(`     ${run.query}: ended ${((Date.now() - traceStart) / 1000).toFixed(1)} s after loading`);
      const web = await trace(page);
      const reference = nativeTrace(run.words);
      for (const kind of ['choice', 'switch', 'key']) {
        assert.ok(reference.some((e) => e.event === kind), `${run.query}: no ${kind} in the run`);
      }
      assert.ok(reference.filter((e) => e.event === 'upload').length > 2500, `${run.query}: too few uploads`);
      // The exit status counts the words of each command line: the page's name and one word per
      // parameter, against the native one's words with --headless and --trace.
      const webEnd = web.at(-1);
      const nativeEnd = reference.at(-1);
      assert.equal(webEnd.status, 1 + run.query.split('&').length);
      assert.equal(nativeEnd.status, 1 + 2 + run.words.length);
      webEnd.status = nativeEnd.status;
      assert.equal(web.length, reference.length, `${run.query}: ${web.length} events against ${reference.length}`);
      for (let e = 0; e < web.length; ++e) {
        assert.deepEqual(web[e], reference[e], `${run.query}: event ${e + 1} differs`);
      }
      assertNoErrors(page);
    }
  });
} finally {
  await browser.close();
  await traceBrowser.close();
  server.stop();
}

if (failures.length) {
  console.log(`\n${failures.length} failed: ${failures.join('; ')}`);
  process.exit(1);
}
console.log('\nall passed');
