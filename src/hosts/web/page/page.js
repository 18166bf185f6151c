// The page: reads its address, runs the program from the browser's animation frames on the program's
// own refresh rate, paints the picture, shows the text screen, and takes keys, touch, full screen and
// the wish for reduced motion into account. Placed after the module's loader.
/* global Module, HEAPU8, HEAP32 */
if (typeof document !== 'undefined') (function () {
  'use strict';

  const byId = (id) => document.getElementById(id);
  const stage = byId('stage');  // the whole window, measured in device pixels
  const canvas = byId('screen');
  const textBox = byId('text');
  const textRows = textBox.firstElementChild;
  const pausedBox = byId('paused');
  const playButton = byId('play');
  const control = byId('control');
  const againButton = byId('again');
  const problemBox = byId('problem');

  // --- Problems: always a message, never a blank page -------------------------------------------------
  function showProblem(title, lines, withDefaultsLink) {
    stopFrames();
    problemBox.textContent = '';
    const h = document.createElement('h1');
    h.textContent = title;
    problemBox.append(h);
    const list = document.createElement('ul');
    for (const line of lines) {
      const item = document.createElement('li');
      item.textContent = line;
      list.append(item);
    }
    problemBox.append(list);
    if (withDefaultsLink) {
      const p = document.createElement('p');
      const a = document.createElement('a');
      a.href = location.pathname;
      a.textContent = 'Start with the default settings';
      p.append(a);
      problemBox.append(p);
    }
    for (const element of [canvas, textBox, pausedBox, control, againButton]) element.hidden = true;
    problemBox.hidden = false;
    state = State.Failed;
  }
  Module['glimmoraLoadFailed'] = (error) =>
    showProblem('Glimmora could not be loaded', [String(error && error.message || error)], false);
  Module['onAbort'] = (what) => showProblem('Glimmora stopped', [String(what)], false);

  // --- The address ---------------------------------------------------------------------------------
  const query = new URLSearchParams(location.search);
  let rendererWanted = '2d';
  const programParameters = [];
  const problems = [];
  // (No destructuring in loops here: the build's JavaScript minifier does not take it.)
  query.forEach((value, name) => {
    if (name === 'renderer') {
      if (value === 'webgl' || value === '2d') {
        rendererWanted = value;
      } else {
        problems.push(`renderer: takes 2d or webgl, not '\u2068${value}\u2069'`);
      }
    } else {
      programParameters.push({ name, value });
    }
  });

  // --- The module's exports, called directly ------------------------------------------------------------
  let x = null;  // the exports
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  function withCString(text, use) {
    const bytes = encoder.encode(text);
    const p = x.malloc(bytes.length + 1);
    HEAPU8.set(bytes, p);
    HEAPU8[p + bytes.length] = 0;
    try {
      return use(p, bytes.length);
    } finally {
      x.free(p);
    }
  }
  function readCString(p) {
    let end = p;
    while (HEAPU8[end] !== 0) ++end;
    return decoder.decode(HEAPU8.subarray(p, end));
  }

  // --- Running the program ------------------------------------------------------------------------------
  // The program is one blocking loop. Its clock's waits call glimmoraSuspend when the time they wait
  // for lies beyond what the page has played: the stack is unwound into a buffer and the call into
  // the program returns. The next resume calls the same entry with the stack being wound back, and the
  // wait returns. No allocation here: this runs every frame.
  const State = { Idle: 0, Running: 1, Suspended: 2, Ended: 3, Failed: 4 };
  let state = State.Idle;
  let unwinding = false;
  let rewinding = false;
  let asyncData = 0;
  let asyncSize = 0;
  let exitStatus = -1;

  Module['glimmoraSuspend'] = function () {
    if (rewinding) {
      rewinding = false;
      x.asyncify_stop_rewind();
      return;
    }
    HEAP32[asyncData >> 2] = asyncData + 8;
    HEAP32[(asyncData + 4) >> 2] = asyncData + asyncSize;
    x.asyncify_start_unwind(asyncData);
    unwinding = true;
  };

  function resume() {
    if (state === State.Idle || state === State.Suspended) x.glimmora_web_slice();
    if (state === State.Suspended) {
      x.asyncify_start_rewind(asyncData);
      rewinding = true;
    } else if (state !== State.Idle) {
      return;
    }
    state = State.Running;
    try {
      x.glimmora_web_run();
    } catch (error) {
      showProblem('Glimmora stopped', [String(error && error.message || error)], false);
      return;
    }
    if (unwinding) {
      unwinding = false;
      x.asyncify_stop_unwind();
      state = State.Suspended;
      return;
    }
    state = State.Ended;
    exitStatus = x.glimmora_web_exit_status();
    ended();
  }

  // --- Time ---------------------------------------------------------------------------------------------
  // Every animation frame hands its timestamp to the program's clock, which plays the time between
  // frames (see paced_clock.h); the program then runs to the first wait beyond that. Only when asked
  // does the page measure its frames (timing takes a few numbers on the heap each frame).
  let playing = true;  // as the clock was last told
  let frameRequest = 0;
  let measuring = false;
  const kFrames = 0, kDraws = 1, kProgramMs = 2, kDrawMs = 3, kProgramMaxMs = 4, kDrawMaxMs = 5;
  const stats = new Float64Array(6);

  function onFrame(stamp) {
    frameRequest = requestAnimationFrame(onFrame);
    const t0 = measuring ? performance.now() : 0;
    if (state === State.Idle || state === State.Suspended) {
      if (x.glimmora_web_animation_frame(stamp) || state === State.Idle) resume();
    }
    const t1 = measuring ? performance.now() : 0;
    const drew = present();
    if (measuring) {
      const t2 = performance.now();
      stats[kFrames] += 1;
      stats[kProgramMs] += t1 - t0;
      if (t1 - t0 > stats[kProgramMaxMs]) stats[kProgramMaxMs] = t1 - t0;
      if (drew) {
        stats[kDraws] += 1;
        stats[kDrawMs] += t2 - t1;
        if (t2 - t1 > stats[kDrawMaxMs]) stats[kDrawMaxMs] = t2 - t1;
      }
    }
    if (state === State.Ended || state === State.Failed) stopFrames();
  }
  function startFrames() {
    if (!frameRequest) {
      if (x) x.glimmora_web_forget_last_frame();
      frameRequest = requestAnimationFrame(onFrame);
    }
  }
  function stopFrames() {
    if (frameRequest) cancelAnimationFrame(frameRequest);
    frameRequest = 0;
  }
  document.addEventListener('visibilitychange', () => {
    if (x) x.glimmora_web_forget_last_frame();  // the time away is not played
  });

  // --- Reduced motion and pausing ------------------------------------------------------------------------
  const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)');

  function pause(explained) {
    if (!playing || state >= State.Ended) return;
    playing = false;
    x.glimmora_web_set_playing(0);
    showControls(explained);
  }
  function play() {
    if (state >= State.Ended) return;
    playing = true;
    x.glimmora_web_set_playing(1);
    showControls(false);
    canvas.focus();
  }
  function showControls(explained) {
    const wasHidden = pausedBox.hidden;
    pausedBox.hidden = !explained;
    if (explained && wasHidden) playButton.focus({ preventScroll: true });  // Enter or Space plays
    control.hidden = explained;
    control.innerHTML = playing ? '&#10074;&#10074; Pause' : '&#9654; Play';
    control.setAttribute('aria-label', playing ? 'Pause' : 'Play');
  }
  playButton.addEventListener('click', play);
  control.addEventListener('click', () => (playing ? pause(false) : play()));
  reducedMotion.addEventListener('change', () => {
    if (reducedMotion.matches) pause(true);
  });

  // --- A run ---------------------------------------------------------------------------------------------
  function start() {
    // Never plays flashing content on its own against the wish for reduced motion: the program runs to
    // its first picture and holds there.
    playing = !reducedMotion.matches;
    exitStatus = -1;
    x.glimmora_web_prepare(playing ? 0 : 1);
    state = State.Idle;
    againButton.hidden = true;
    showControls(!playing);
    shown.graphics = -1;
    shown.text = -1;
    startFrames();
  }
  function ended() {
    pausedBox.hidden = true;
    control.hidden = true;
    present();
    placeAgainButton();
    againButton.hidden = false;
    againButton.focus();
  }
  againButton.addEventListener('click', () => start());

  // Escape while nothing moves: the program goes on at once to read it and end.
  function finishNow() {
    x.glimmora_web_unlimited();
    playing = true;
    x.glimmora_web_set_playing(1);
    pausedBox.hidden = true;
    resume();
  }

  // --- Keys -------------------------------------------------------------------------------------------------
  // The page keeps F (full screen); every other key goes to the program as the console reads it.
  const kShift = 1, kCtrl = 2, kAlt = 4, kMeta = 8, kAltGraph = 16;
  let keyText = 0;  // two 64-byte buffers in the module for KeyboardEvent.key and .code
  let keyBytes = null;

  function sendKey(event) {
    if (!keyBytes || keyBytes.buffer !== HEAPU8.buffer) keyBytes = HEAPU8.subarray(keyText, keyText + 128);
    const put = (text, offset) => {
      const written = encoder.encodeInto(text.slice(0, 16), keyBytes.subarray(offset, offset + 63)).written;
      keyBytes[offset + written] = 0;
    };
    put(event.key || '', 0);
    put(event.code || '', 64);
    const modifiers = (event.shiftKey ? kShift : 0) | (event.ctrlKey ? kCtrl : 0) | (event.altKey ? kAlt : 0) |
                      (event.metaKey ? kMeta : 0) |
                      (event.getModifierState && event.getModifierState('AltGraph') ? kAltGraph : 0);
    return x.glimmora_web_key(keyText, keyText + 64, modifiers);
  }

  document.addEventListener('keydown', (event) => {
    if (!keyText || state === State.Failed || event.isComposing) return;
    const plain = !event.ctrlKey && !event.altKey && !event.metaKey;
    if (plain && (event.key === 'f' || event.key === 'F')) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (state === State.Ended) return;  // the buttons have the keys now
    if (event.target instanceof HTMLButtonElement && (event.key === 'Enter' || event.key === ' ')) return;
    const codes = sendKey(event);
    // Keys for the program do nothing else; the browser's own shortcuts stay the browser's.
    if (codes > 0 && !event.ctrlKey && !event.metaKey && event.key !== 'F5' && event.key !== 'F12') {
      event.preventDefault();
    }
    if (event.key === 'Escape' && !playing) finishNow();
  });

  // --- Touch: a tap is the key 1 (next scene), a long press is Escape --------------------------------------
  const kLongPress = 600;  // ms
  let touch = null;  // {id, x, y, timer}
  let lastPointer = 'mouse';

  function isControl(target) {
    return target instanceof Element && target.closest('button, a, #paused, #problem') !== null;
  }
  document.addEventListener('pointerdown', (event) => {
    lastPointer = event.pointerType;
    if (event.pointerType !== 'touch' || touch || isControl(event.target) || state >= State.Ended) return;
    const pressed = { id: event.pointerId, x: event.clientX, y: event.clientY, timer: 0 };
    pressed.timer = setTimeout(() => {
      if (touch !== pressed) return;
      touch = null;
      x.glimmora_web_push(27);
      if (!playing) finishNow();
    }, kLongPress);
    touch = pressed;
  });
  document.addEventListener('pointermove', (event) => {
    if (touch && event.pointerId === touch.id && Math.hypot(event.clientX - touch.x, event.clientY - touch.y) > 24) {
      clearTimeout(touch.timer);
      touch = null;
    }
  });
  document.addEventListener('pointerup', (event) => {
    if (!touch || event.pointerId !== touch.id) return;
    clearTimeout(touch.timer);
    touch = null;
    if (state < State.Ended) x.glimmora_web_push(49);
  });
  document.addEventListener('pointercancel', () => {
    if (touch) clearTimeout(touch.timer);
    touch = null;
  });
  document.addEventListener('contextmenu', (event) => event.preventDefault());

  // --- Full screen, and the pointer hidden while still ------------------------------------------------------
  function toggleFullscreen() {
    const root = document.documentElement;
    if (document.fullscreenElement || document.webkitFullscreenElement) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    } else if (root.requestFullscreen) {
      root.requestFullscreen({ navigationUI: 'hide' }).catch(() => {});
    } else if (root.webkitRequestFullscreen) {
      root.webkitRequestFullscreen();
    }
  }
  document.addEventListener('dblclick', (event) => {
    if (lastPointer !== 'touch' && !isControl(event.target)) toggleFullscreen();
  });

  const kStillness = 2000;  // ms
  let stillTimer = 0;
  function stirred() {
    document.body.classList.remove('still');
    clearTimeout(stillTimer);
    stillTimer = setTimeout(() => document.body.classList.add('still'), kStillness);
  }
  document.addEventListener('mousemove', stirred);
  document.body.classList.add('still');

  // --- Geometry ---------------------------------------------------------------------------------------------
  // The window in device pixels; the picture takes the largest 4:3 rectangle in it.
  const geometry = { width: 0, height: 0, x: 0, y: 0, w: 0, h: 0, kx: 1, ky: 1, ratio: 1, version: 0 };

  function measure(deviceWidth, deviceHeight) {
    const width = Math.max(1, deviceWidth | 0);
    const height = Math.max(1, deviceHeight | 0);
    if (width === geometry.width && height === geometry.height && geometry.ratio === devicePixelRatio) return;
    geometry.width = width;
    geometry.height = height;
    geometry.ratio = devicePixelRatio || 1;
    const r = x.glimmora_web_fit(width, height) >> 2;
    geometry.x = HEAP32[r];
    geometry.y = HEAP32[r + 1];
    geometry.w = HEAP32[r + 2];
    geometry.h = HEAP32[r + 3];
    geometry.kx = enlargement(320, geometry.w);
    geometry.ky = enlargement(200, geometry.h);
    geometry.version++;
    const size = renderer.place();
    if (canvas.width !== size[0]) canvas.width = size[0];
    if (canvas.height !== size[1]) canvas.height = size[1];
    placeText();
    placeAgainButton();
  }
  function measureFromLayout() {
    measure(Math.round(innerWidth * devicePixelRatio), Math.round(innerHeight * devicePixelRatio));
  }
  function watchSize() {
    if (typeof ResizeObserver === 'function') {
      const observer = new ResizeObserver((entries) => {
        const entry = entries[entries.length - 1];
        const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
        if (box) {
          measure(box.inlineSize, box.blockSize);
        } else {
          measureFromLayout();
        }
      });
      try {
        observer.observe(stage, { box: 'device-pixel-content-box' });
      } catch (e) {
        observer.observe(stage);
      }
    }
    addEventListener('resize', measureFromLayout);
    measureFromLayout();
  }

  // --- Painting the picture -------------------------------------------------------------------------------
  // 0 sharp (whole-number nearest-neighbour, then smooth to the exact size), 1 smooth, 2 nearest.
  let scaleMode = 0;
  // Per axis: the whole-number enlargement before smoothing (1 for smooth), or 0 for nearest.
  function enlargement(source, target) {
    if (scaleMode === 2) return 0;
    if (scaleMode === 1) return 1;
    return Math.max(1, Math.floor(target / source));
  }

  const kVertexShader = 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }';
  // The palette lookup in the shader: the index picture and the 256 colours are textures; each output
  // pixel mixes the colours of up to four source pixels, as the scale mode says.
  const kFragmentShader = `
    precision highp float;
    uniform sampler2D indexes;
    uniform sampler2D colours;
    uniform vec4 rect;   // x, y (from the bottom), width, height in device pixels
    uniform vec2 scale;  // enlargement per axis, 0 for nearest
    vec3 colour(float sx, float sy) {
      float v = texture2D(indexes, vec2((sx + 0.5) / 320.0, (sy + 0.5) / 200.0)).r;
      return texture2D(colours, vec2((floor(v * 255.0 + 0.5) + 0.5) / 256.0, 0.5)).rgb;
    }
    // Output pixel p of an axis of n source pixels shown on d: sources s0, s1 and the weight of s1.
    vec3 taps(float p, float n, float d, float k) {
      if (k == 0.0) {
        float s = min(floor((2.0 * p + 1.0) * n / (2.0 * d)), n - 1.0);
        return vec3(s, s, 0.0);
      }
      float m = n * k;
      float u = (p + 0.5) * m / d - 0.5;
      if (u <= 0.0) return vec3(0.0);
      float i0 = floor(u);
      if (i0 >= m - 1.0) return vec3(n - 1.0, n - 1.0, 0.0);
      float s0 = floor((i0 + 0.5) / k);
      float s1 = floor((i0 + 1.5) / k);
      return vec3(s0, s1, s0 == s1 ? 0.0 : u - i0);
    }
    void main() {
      float px = floor(gl_FragCoord.x - rect.x);
      float py = floor(rect.w - (gl_FragCoord.y - rect.y));
      vec3 tx = taps(px, 320.0, rect.z, scale.x);
      vec3 ty = taps(py, 200.0, rect.w, scale.y);
      vec3 top = mix(colour(tx.x, ty.x), colour(tx.y, ty.x), tx.z);
      vec3 bottom = mix(colour(tx.x, ty.y), colour(tx.y, ty.y), tx.z);
      gl_FragColor = vec4(mix(top, bottom, ty.z), 1.0);
    }`;

  function makeWebGL() {
    const gl = canvas.getContext('webgl', {
      alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
      preserveDrawingBuffer: false, powerPreference: 'low-power', failIfMajorPerformanceCaveat: false,
    });
    if (!gl) return null;
    const compile = (type, source) => {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      return gl.getShaderParameter(shader, gl.COMPILE_STATUS) ? shader : null;
    };
    let program, uRect, uScale, indexTexture, colourTexture;
    let pixelsVersion = -1;
    function setUp() {
      const vs = compile(gl.VERTEX_SHADER, kVertexShader);
      const fs = compile(gl.FRAGMENT_SHADER, kFragmentShader);
      if (!vs || !fs) return false;
      program = gl.createProgram();
      gl.attachShader(program, vs);
      gl.attachShader(program, fs);
      gl.bindAttribLocation(program, 0, 'p');
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return false;
      gl.useProgram(program);
      gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
      gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
      gl.enableVertexAttribArray(0);
      gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
      const texture = (unit, width, height, format) => {
        const t = gl.createTexture();
        gl.activeTexture(gl.TEXTURE0 + unit);
        gl.bindTexture(gl.TEXTURE_2D, t);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
        gl.texImage2D(gl.TEXTURE_2D, 0, format, width, height, 0, format, gl.UNSIGNED_BYTE, null);
        return t;
      };
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
      indexTexture = texture(0, 320, 200, gl.LUMINANCE);
      colourTexture = texture(1, 256, 1, gl.RGBA);
      gl.uniform1i(gl.getUniformLocation(program, 'indexes'), 0);
      gl.uniform1i(gl.getUniformLocation(program, 'colours'), 1);
      uRect = gl.getUniformLocation(program, 'rect');
      uScale = gl.getUniformLocation(program, 'scale');
      gl.clearColor(0, 0, 0, 1);
      pixelsVersion = -1;
      return true;
    }
    if (!setUp()) return null;
    canvas.addEventListener('webglcontextlost', (event) => event.preventDefault());
    canvas.addEventListener('webglcontextrestored', () => {
      setUp();
      shown.version = -1;
    });
    return {
      name: 'webgl',
      // The canvas covers the window, pixel for pixel of the device.
      place() {
        Object.assign(canvas.style, { left: '0', top: '0', width: '100%', height: '100%' });
        return [geometry.width, geometry.height];
      },
      draw(view) {
        if (gl.isContextLost()) return;
        if (view.pixelsVersion !== pixelsVersion) {
          pixelsVersion = view.pixelsVersion;
          gl.activeTexture(gl.TEXTURE0);
          gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 320, 200, gl.LUMINANCE, gl.UNSIGNED_BYTE, view.pixels);
        }
        gl.activeTexture(gl.TEXTURE1);
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RGBA, gl.UNSIGNED_BYTE, view.palette);
        gl.viewport(0, 0, geometry.width, geometry.height);
        gl.clear(gl.COLOR_BUFFER_BIT);
        const bottom = geometry.height - geometry.y - geometry.h;
        gl.viewport(geometry.x, bottom, geometry.w, geometry.h);
        gl.uniform4f(uRect, geometry.x, bottom, geometry.w, geometry.h);
        gl.uniform2f(uScale, geometry.kx, geometry.ky);
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      },
      forget() {
        pixelsVersion = -1;
      },
    };
  }

  // The 2D canvas holds the picture at a whole multiple of its size (sharp) or as it is, and the
  // browser scales the element to the picture's rectangle when it composes the page: smoothly, or
  // nearest-neighbour for `nearest`. So a frame costs one small image put (and one enlargement).
  function make2D() {
    const context = canvas.getContext('2d', { alpha: false });
    if (!context) return null;
    const source = document.createElement('canvas');
    source.width = 320;
    source.height = 200;
    const sourceContext = source.getContext('2d');
    let image = null;
    let geometryVersion = -1;
    let kx = 1, ky = 1;
    return {
      name: '2d',
      place() {
        const ratio = geometry.ratio;
        Object.assign(canvas.style, {
          left: `${geometry.x / ratio}px`, top: `${geometry.y / ratio}px`,
          width: `${geometry.w / ratio}px`, height: `${geometry.h / ratio}px`,
          imageRendering: scaleMode === 2 ? 'pixelated' : 'auto',
        });
        kx = Math.max(1, geometry.kx);
        ky = Math.max(1, geometry.ky);
        return [320 * kx, 200 * ky];
      },
      draw() {
        const rgba = x.glimmora_web_picture_rgba();
        if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== rgba) {
          image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, 320 * 200 * 4), 320, 200);
        }
        if (kx === 1 && ky === 1) {
          context.putImageData(image, 0, 0);
          return;
        }
        sourceContext.putImageData(image, 0, 0);
        if (geometryVersion !== geometry.version) {
          geometryVersion = geometry.version;
          context.imageSmoothingEnabled = false;
        }
        context.drawImage(source, 0, 0, canvas.width, canvas.height);
      },
      forget() {},
    };
  }

  let renderer = null;
  // The views on the module's memory that painting reads; made again only when that memory grows or
  // a new run puts the picture elsewhere.
  const view = { pixels: null, palette: null, pixelsVersion: 0, buffer: null, pixelsAt: 0, paletteAt: 0 };
  const shown = { graphics: -1, version: -1, geometry: -1, text: -1 };

  function present() {
    if (state === State.Failed) return false;
    const graphics = x.glimmora_web_graphics();
    if (graphics !== shown.graphics) {
      shown.graphics = graphics;
      canvas.hidden = !graphics;
      textBox.hidden = !!graphics;
      shown.version = -1;
      shown.text = -1;
      if (graphics) renderer.forget();
    }
    if (!graphics) {
      const version = x.glimmora_web_text_version();
      if (version === shown.text) return false;
      shown.text = version;
      renderText();
      return true;
    }
    const version = x.glimmora_web_picture_version();
    if (version === shown.version && geometry.version === shown.geometry) return false;
    shown.version = version;
    shown.geometry = geometry.version;
    const pixelsAt = x.glimmora_web_pixels();
    const paletteAt = x.glimmora_web_palette();
    if (view.buffer !== HEAPU8.buffer || view.pixelsAt !== pixelsAt || view.paletteAt !== paletteAt) {
      view.buffer = HEAPU8.buffer;
      view.pixelsAt = pixelsAt;
      view.paletteAt = paletteAt;
      view.pixels = HEAPU8.subarray(pixelsAt, pixelsAt + 320 * 200);
      view.palette = HEAPU8.subarray(paletteAt, paletteAt + 256 * 4);
      renderer.forget();
    }
    view.pixelsVersion = x.glimmora_web_pixels_version();
    renderer.draw(view);
    return true;
  }

  // --- The text screen ---------------------------------------------------------------------------------------
  const rows = [];
  for (let r = 0; r < 25; ++r) {
    const row = document.createElement('span');
    row.className = 'row';
    textRows.append(row);
    rows.push(row);
  }
  const glyphs = [];
  const escapeHtml = { '&': '&amp;', '<': '&lt;', '>': '&gt;' };

  function renderText() {
    if (glyphs.length === 0) {
      for (let c = 0; c < 256; ++c) {
        const g = String.fromCodePoint(x.glimmora_web_text_character(c));
        glyphs.push(escapeHtml[g] || g);
      }
    }
    const cells = x.glimmora_web_text_cells();
    const cursor = x.glimmora_web_text_cursor();
    for (let r = 0; r < 25; ++r) {
      let html = '';
      let colour = -1;
      for (let c = 0; c < 80; ++c) {
        const at = cells + (r * 80 + c) * 2;
        const cellColour = HEAPU8[at + 1] & 15;
        const isCursor = r * 80 + c === cursor && state === State.Ended;
        if (cellColour !== colour || isCursor) {
          if (colour >= 0) html += '</span>';
          colour = cellColour;
          html += `<span class="c${colour}${isCursor ? ' cursor' : ''}">`;
        }
        html += glyphs[HEAPU8[at]];
        if (isCursor) {
          html += '</span>';
          colour = -1;
        }
      }
      if (colour >= 0) html += '</span>';
      rows[r].innerHTML = html;
    }
  }
  // The text box covers the picture's rectangle; its 80 columns are stretched to its width.
  function placeText() {
    const ratio = geometry.ratio;
    const left = geometry.x / ratio, top = geometry.y / ratio;
    const width = geometry.w / ratio, height = geometry.h / ratio;
    Object.assign(textBox.style, { left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px` });
    const line = height / 25;
    textRows.style.fontSize = `${line * 0.8}px`;
    textRows.style.lineHeight = `${line}px`;
    textRows.style.transform = `scaleX(${width / measureColumns(line * 0.8)})`;
  }
  let probe = null;
  function measureColumns(fontSize) {
    if (!probe) {
      probe = document.createElement('span');
      probe.textContent = 'M'.repeat(80);
      probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;';
      probe.style.fontFamily = getComputedStyle(textRows).fontFamily;
      document.body.append(probe);
    }
    probe.style.fontSize = `${fontSize}px`;
    return probe.getBoundingClientRect().width || 1;
  }
  function placeAgainButton() {
    const ratio = geometry.ratio;
    againButton.style.left = `${(geometry.x + geometry.w * 0.04) / ratio}px`;
    againButton.style.top = `${(geometry.y + geometry.h * 0.8) / ratio}px`;
  }
  addEventListener('keydown', (event) => {
    if (state === State.Ended && event.key === 'Enter' && event.target === document.body) start();
  });

  // --- For the page's scripts (tests, measurements) --------------------------------------------------------------
  window.glimmora = {
    // The run's trace so far, as JSON Lines.
    trace() {
      if (!x) return '';
      let text = '';
      const n = x.glimmora_web_trace_chunks();
      for (let i = 0; i < n; ++i) {
        const p = x.glimmora_web_trace_chunk(i);
        text += decoder.decode(HEAPU8.subarray(p, p + x.glimmora_web_trace_chunk_size(i)));
      }
      return text;
    },
    traceFull: () => !!(x && x.glimmora_web_trace_full()),
    state: () => ['idle', 'running', 'suspended', 'ended', 'failed'][state],
    exitStatus: () => exitStatus,
    playing: () => playing,
    frame: () => (x ? x.glimmora_web_frame() : 0),
    refreshes: () => (x ? x.glimmora_web_refreshes() : 0),
    renderer: () => (renderer ? renderer.name : ''),
    text() {
      return rows.map((row) => row.textContent.replace(/\s+$/, '')).join('\n');
    },
    stats: () => ({
      frames: stats[kFrames], draws: stats[kDraws], programMs: stats[kProgramMs], drawMs: stats[kDrawMs],
      programMaxMs: stats[kProgramMaxMs], drawMaxMs: stats[kDrawMaxMs],
    }),
    resetStats: () => stats.fill(0),
    // Measuring on or off (off by default).
    measure(on) {
      measuring = !!on;
      stats.fill(0);
    },
    play,
    pause: () => pause(false),
  };

  // --- Start ------------------------------------------------------------------------------------------------------
  Module['onRuntimeInitialized'] = () => {
    x = Module['glimmoraExports'];
    for (const p of programParameters) {
      const message = withCString(p.name, (n, nSize) =>
        withCString(p.value, (v, vSize) => x.glimmora_web_param(n, nSize, v, vSize)));
      if (message) problems.push(readCString(message));
    }
    if (problems.length === 0) {
      const message = x.glimmora_web_configure();
      if (message) problems.push(readCString(message));
    }
    if (problems.length > 0) {
      showProblem('This address asks for something Glimmora cannot do', problems, true);
      return;
    }
    scaleMode = x.glimmora_web_scale_mode();
    asyncData = x.glimmora_web_asyncify_data();
    asyncSize = x.glimmora_web_asyncify_size();
    keyText = x.malloc(128);

    // The 2D canvas unless WebGL is asked for: measured, it costs the page less (see measure.mjs).
    if (rendererWanted === 'webgl') {
      renderer = makeWebGL();
      if (!renderer) {
        showProblem('Glimmora cannot draw here', ['renderer=webgl: this browser offers no WebGL'], true);
        return;
      }
    } else {
      renderer = make2D();
    }
    if (!renderer) {
      showProblem('Glimmora cannot draw here', ['this browser offers no canvas to draw on'], false);
      return;
    }
    watchSize();
    start();
    canvas.tabIndex = -1;

    if ('serviceWorker' in navigator && location.protocol !== 'file:') {
      navigator.serviceWorker.register('glimmora.js').catch(() => {});
    }
  };
})();
