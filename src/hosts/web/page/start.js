// Part of the page script (see page.js): hooks for the page's own scripts, and the start.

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
    gentle: () => !!(x && x.glimmora_web_gentle()),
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
    for (const p of parameters) {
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
    if (x.glimmora_web_renderer() === 1) {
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
