// The page: reads its address, runs the program from the browser's animation frames on the program's
// own refresh rate, paints the picture, shows the text screen, and takes keys, touch, full screen and
// the wish for reduced motion into account. Placed after the module's loader.
//
// The script is one function written in parts, by job, that the build joins in this order (see
// CMakeLists.txt) and that share one scope: this file (problems, the address, running the program,
// time, pausing, a run), input.js (keys, touch, full screen), picture.js (geometry and painting),
// text_screen.js (the text screen) and start.js (hooks for tests, the start; it closes the function).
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
  const playGentlyButton = byId('play-gently');
  const pausedWhy = byId('paused-why');
  const control = byId('control');
  const gentleButton = byId('gentle');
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
    for (const element of [canvas, textBox, pausedBox, control, gentleButton, againButton]) element.hidden = true;
    endHelp();
    problemBox.hidden = false;
    state = State.Failed;
  }
  Module['glimmoraLoadFailed'] = (error) =>
    showProblem('Glimmora could not be loaded', [String(error && error.message || error)], false);
  Module['onAbort'] = (what) => showProblem('Glimmora stopped', [String(what)], false);

  // --- The address ---------------------------------------------------------------------------------
  // Every parameter, the page's renderer among them, is read by the module (glimmora_web_param).
  const query = new URLSearchParams(location.search);
  const parameters = [];
  const problems = [];
  // (No destructuring in loops here: the build's JavaScript minifier does not take it.)
  query.forEach((value, name) => parameters.push({ name, value }));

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
    if (x) x.glimmora_web_forget_last_frame();  // the time away is not played (difference D40)
  });

  // --- The warning, reduced motion, pausing and the gentle colours ------------------------------------------
  // Every first visit starts paused on the first picture with the warning and two ways to play; the
  // choice is remembered for the next visits. With reduced motion the page always starts there, and
  // playing from there is gentle unless the visitor picks the other way. The address's gentle=1 or
  // gentle=0 wins over what was remembered (differences D31 and D45).
  const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)');
  const kChoiceKey = 'glimmora.choice';
  function rememberedChoice() {
    try {
      const choice = localStorage.getItem(kChoiceKey);
      return choice === 'gentle' || choice === 'plain' ? choice : null;
    } catch (error) {
      return null;  // storage refused: every visit is a first one
    }
  }
  function rememberChoice(choice) {
    try {
      localStorage.setItem(kChoiceKey, choice);
    } catch (error) {
      // Not remembered: the warning comes again next time.
    }
  }
  function setGentle(on) {
    x.glimmora_web_set_gentle(on ? 1 : 0);
    gentleButton.setAttribute('aria-pressed', on ? 'true' : 'false');
  }

  function pause(explained) {
    if (!playing || state >= State.Ended) return;
    playing = false;
    x.glimmora_web_set_playing(0);
    showControls(explained);
  }
  function play() {
    if (state >= State.Ended) return;
    // From the warning by any other way than its two buttons (Space, the Play control): as the
    // focused choice, which is the gentle one unless plain was chosen before without reduced motion.
    if (!pausedBox.hidden && !choosing) {
      const plain = !reducedMotion.matches && rememberedChoice() === 'plain';
      rememberChoice(plain ? 'plain' : 'gentle');
      setGentle(!plain);
    }
    playing = true;
    x.glimmora_web_set_playing(1);
    showControls(false);
    canvas.focus();
  }
  let choosing = false;
  function playChosen(gentle) {
    rememberChoice(gentle ? 'gentle' : 'plain');
    setGentle(gentle);
    choosing = true;
    play();
    choosing = false;
  }
  function showControls(explained) {
    const wasHidden = pausedBox.hidden;
    pausedBox.hidden = !explained;
    pausedWhy.hidden = !reducedMotion.matches;
    // Enter or Space plays: gently with reduced motion, else as chosen last (gently the first time).
    const plainFirst = !reducedMotion.matches && rememberedChoice() === 'plain';
    if (explained && wasHidden) (plainFirst ? playButton : playGentlyButton).focus({ preventScroll: true });
    control.hidden = explained;
    gentleButton.hidden = explained;
    control.innerHTML = playing ? '&#10074;&#10074; Pause' : '&#9654; Play';
    control.setAttribute('aria-label', playing ? 'Pause' : 'Play');
  }
  playButton.addEventListener('click', () => playChosen(false));
  playGentlyButton.addEventListener('click', () => playChosen(true));
  control.addEventListener('click', () => (playing ? pause(false) : play()));
  gentleButton.addEventListener('click', () => {
    const on = !x.glimmora_web_gentle();
    setGentle(on);
    rememberChoice(on ? 'gentle' : 'plain');
  });
  reducedMotion.addEventListener('change', () => {
    if (reducedMotion.matches) pause(true);
  });

  // --- A run ---------------------------------------------------------------------------------------------
  function start() {
    // Never plays flashing content on its own against the wish for reduced motion, nor before the
    // visitor has read the warning once: the program runs to its first picture and holds there (a
    // still picture; in gentle colours only when the address asks for them, and then still black, as
    // they fade in from black when the run plays).
    const asked = x.glimmora_web_gentle_asked();
    const remembered = rememberedChoice();
    playing = !reducedMotion.matches && remembered !== null;
    exitStatus = -1;
    x.glimmora_web_prepare(playing ? 0 : 1);
    setGentle(asked >= 0 ? asked === 1 : playing && remembered === 'gentle');
    state = State.Idle;
    againButton.hidden = true;
    showControls(!playing);
    shown.graphics = -1;
    shown.text = -1;
    startFrames();
    showHint();
  }
  function ended() {
    pausedBox.hidden = true;
    control.hidden = true;
    gentleButton.hidden = true;
    endHelp();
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
    gentleButton.hidden = true;
    resume();
  }

