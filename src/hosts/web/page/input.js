// Part of the page script (see page.js): the keys, touch, full screen and the pointer.

  // --- Keys -------------------------------------------------------------------------------------------------
  // The page keeps F (full screen), Space (pause), ? (help) and Tab (moving between the page's
  // buttons), all keys that the program would read and ignore; every other key goes to the program as
  // the console reads it (difference D43).
  const kShift = 1, kCtrl = 2, kAlt = 4, kMeta = 8, kAltGraph = 16;
  let keyText = 0;  // two 64-byte buffers in the module for KeyboardEvent.key and .code
  let keyBytes = null;

  // Puts the key press into the module's buffers and returns its modifier bits.
  function putKey(event) {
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
    return modifiers;
  }
  // The program decides which key pauses (it never gets that key).
  function isPauseKey(event) {
    return x.glimmora_web_pause_key(keyText, keyText + 64, putKey(event)) !== 0;
  }
  function sendKey(event) {
    return x.glimmora_web_key(keyText, keyText + 64, putKey(event));
  }

  document.addEventListener('keydown', (event) => {
    if (!keyText || state === State.Failed || event.isComposing) return;
    const plain = !event.ctrlKey && !event.altKey && !event.metaKey;
    if (plain && (event.key === 'f' || event.key === 'F')) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (event.key === 'Tab') {
      stirred();  // the buttons show, and the browser moves to them
      return;
    }
    if (!helpBox.hidden) {  // the help has the keys; Escape or ? closes it
      if (event.key === 'Escape' || (plain && event.key === '?')) {
        event.preventDefault();
        closeHelp();
      }
      return;
    }
    if (plain && event.key === '?') {
      event.preventDefault();
      openHelp();
      return;
    }
    if (state === State.Ended) return;  // the buttons have the keys now
    if (event.target instanceof Element && event.target.closest('button, a') &&
        (event.key === 'Enter' || event.key === ' ')) {
      return;
    }
    if (isPauseKey(event)) {
      event.preventDefault();
      if (!event.repeat) togglePause();
      return;
    }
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
    return target instanceof Element && target.closest('button, a, #paused, #problem, #help') !== null;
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

  // The buttons and the pointer hide after a moment of stillness, unless a button has the keyboard's
  // focus or the run is paused.
  const kStillness = 2000;  // ms
  let stillTimer = 0;
  function stirred() {
    document.body.classList.remove('still');
    clearTimeout(stillTimer);
    stillTimer = setTimeout(() => {
      if (playing && !(document.activeElement instanceof HTMLButtonElement)) document.body.classList.add('still');
    }, kStillness);
  }
  document.addEventListener('mousemove', stirred);
  document.addEventListener('focusin', (event) => {
    if (event.target instanceof HTMLButtonElement) stirred();
  });
  document.addEventListener('focusout', stirred);
  document.body.classList.add('still');

  // --- Pause, help, and the controls shown at start ------------------------------------------------------------
  const helpBox = byId('help');
  const helpButton = byId('help-button');
  const hintBox = byId('hint');
  // A phone or tablet: no pointer that hovers, a coarse one.
  const touchOnly = matchMedia('(hover: none) and (pointer: coarse)');

  function togglePause() {
    if (playing) {
      pause(false);
    } else {
      play();
    }
    stirred();
  }

  let helpReturn = null;  // where the focus goes back to
  function openHelp() {
    if (state === State.Failed) return;
    helpReturn = document.activeElement;
    helpBox.hidden = false;
    helpButton.setAttribute('aria-expanded', 'true');
    byId('help-close').focus({ preventScroll: true });
  }
  function closeHelp() {
    helpBox.hidden = true;
    helpButton.setAttribute('aria-expanded', 'false');
    const back = helpReturn && document.contains(helpReturn) && !helpReturn.hidden ? helpReturn : canvas;
    helpReturn = null;
    back.focus({ preventScroll: true });
  }
  helpButton.addEventListener('click', () => (helpBox.hidden ? openHelp() : closeHelp()));
  byId('help-close').addEventListener('click', closeHelp);
  byId('help-fullscreen').addEventListener('click', () => {
    closeHelp();
    toggleFullscreen();
  });

  // The controls that fit the device, for the first seconds of a run.
  const kHintShown = 6000;  // ms
  let hintTimer = 0;
  function showHint() {
    hintBox.innerHTML = touchOnly.matches
      ? 'Tap: next scene &middot; long press: end &middot; <kbd>?</kbd> (top right): help'
      : '<kbd>1</kbd> next scene &middot; <kbd>Esc</kbd> end &middot; <kbd>Space</kbd> pause &middot; ' +
        '<kbd>F</kbd> full screen &middot; <kbd>?</kbd> help';
    hintBox.hidden = false;
    hintBox.classList.remove('gone');
    helpButton.hidden = false;
    stirred();
    clearTimeout(hintTimer);
    hintTimer = setTimeout(hideHint, kHintShown);
  }
  // A run's end or a problem: no help, no hint.
  function endHelp() {
    if (!helpBox.hidden) closeHelp();
    helpButton.hidden = true;
    clearTimeout(hintTimer);
    hintBox.classList.add('gone');
    hintBox.hidden = true;
  }
  function hideHint() {
    clearTimeout(hintTimer);
    hintBox.classList.add('gone');
    hintTimer = setTimeout(() => {
      hintBox.hidden = true;
    }, 700);
  }

