// Part of the page script (see page.js): where the picture goes and how it is painted.

  // --- Geometry ---------------------------------------------------------------------------------------------
  // The window in device pixels; the picture takes the largest 4:3 rectangle in it.
  const geometry = { width: 0, height: 0, x: 0, y: 0, w: 0, h: 0, kx: 1, ky: 1, ratio: 1, cssPixels: false, version: 0 };

  // `cssPixels`: the page's boxes are placed on whole CSS pixels only (as under emulation), so the
  // picture's rectangle is fitted in those.
  function measure(deviceWidth, deviceHeight, cssPixels) {
    const width = Math.max(1, deviceWidth | 0);
    const height = Math.max(1, deviceHeight | 0);
    const ratio = devicePixelRatio || 1;
    if (width === geometry.width && height === geometry.height && geometry.ratio === ratio &&
        geometry.cssPixels === cssPixels) {
      return;
    }
    geometry.width = width;
    geometry.height = height;
    geometry.ratio = ratio;
    geometry.cssPixels = cssPixels;
    const unit = cssPixels ? ratio : 1;
    const r = x.glimmora_web_fit(Math.max(1, Math.round(width / unit)), Math.max(1, Math.round(height / unit))) >> 2;
    geometry.x = Math.round(HEAP32[r] * unit);
    geometry.y = Math.round(HEAP32[r + 1] * unit);
    geometry.w = Math.round(HEAP32[r + 2] * unit);
    geometry.h = Math.round(HEAP32[r + 3] * unit);
    geometry.kx = enlargement(320, geometry.w);
    geometry.ky = enlargement(200, geometry.h);
    geometry.version++;
    const size = renderer.place();
    if (canvas.width !== size[0]) canvas.width = size[0];
    if (canvas.height !== size[1]) canvas.height = size[1];
    placeText();
    placeAgainButton();
  }
  // The window's measure in device pixels, from its size in CSS pixels and the observer's count of
  // device pixels. That count is exact where the page's pixels are the screen's (it knows how the
  // layout snaps to them); but where the browser emulates another screen (its device mode, test
  // drivers) it counts the real screen's pixels while the page is drawn at the emulated ratio; then
  // the size in CSS pixels times that ratio is the measure, and as the browser then places boxes on
  // whole CSS pixels only, the picture's rectangle is fitted in those.
  let deviceBox = null;  // the observer's last count, {inlineSize, blockSize}
  function measureWindow(cssWidth, cssHeight) {
    const ratio = devicePixelRatio || 1;
    const width = cssWidth * ratio;
    const height = cssHeight * ratio;
    if (deviceBox && Math.abs(deviceBox.inlineSize - width) <= 1 && Math.abs(deviceBox.blockSize - height) <= 1) {
      measure(deviceBox.inlineSize, deviceBox.blockSize, false);
    } else {
      measure(Math.round(width), Math.round(height), true);
    }
  }
  function measureFromLayout() {
    measureWindow(innerWidth, innerHeight);
  }
  function watchSize() {
    if (typeof ResizeObserver === 'function') {
      const observer = new ResizeObserver((entries) => {
        const entry = entries[entries.length - 1];
        deviceBox = (entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0]) || null;
        const box = entry.contentBoxSize && entry.contentBoxSize[0];
        if (box) {
          measureWindow(box.inlineSize, box.blockSize);
        } else {
          measureWindow(entry.contentRect.width, entry.contentRect.height);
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

