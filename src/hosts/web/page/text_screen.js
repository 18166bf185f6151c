// Part of the page script (see page.js): the 80x25 text screen, where the exit message shows.

  // --- The text screen ---------------------------------------------------------------------------------------
  const rows = [];
  for (let r = 0; r < 25; ++r) {
    const row = document.createElement('span');
    row.className = 'row';
    textRows.append(row);
    rows.push(row);
  }
  const glyphs = [];  // the characters of code page 437, for HTML
  const characters = [];  // and as they are
  const escapeHtml = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
  const escapeText = (text) => text.replace(/[&<>"]/g, (c) => escapeHtml[c]);

  // The exit message names keys; a device with touch alone has none of them, so there the line says
  // what a touch does instead. The screen itself keeps what the program wrote (difference D44).
  const kKeysLine = 'Keys: Esc ends the show, 1 brings the next scene.';
  const kTouchLine = 'Touch: a long press ends the show, a tap brings the next scene.';
  // The addresses in the message are links.
  const kLinks = [
    { pattern: /https?:\/\/[^\s"<>]+/g, href: (text) => text },
    { pattern: /[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}/g, href: (text) => `mailto:${text}` },
  ];

  function rowText(cells, r) {
    let text = '';
    for (let c = 0; c < 80; ++c) text += characters[HEAPU8[cells + (r * 80 + c) * 2]];
    return text;
  }
  // The links of a row of text: [{start, end, href}] in columns, in order.
  function linksOf(text) {
    const found = [];
    for (const kind of kLinks) {
      kind.pattern.lastIndex = 0;
      let m;
      while ((m = kind.pattern.exec(text)) !== null) {
        found.push({ start: m.index, end: m.index + m[0].length, href: kind.href(m[0]) });
      }
    }
    found.sort((a, b) => a.start - b.start);
    let end = 0;
    return found.filter((link) => {  // none inside another
      if (link.start < end) return false;
      end = link.end;
      return true;
    });
  }

  function renderText() {
    if (glyphs.length === 0) {
      for (let c = 0; c < 256; ++c) {
        const g = String.fromCodePoint(x.glimmora_web_text_character(c));
        characters.push(g);
        glyphs.push(escapeHtml[g] || g);
      }
    }
    const cells = x.glimmora_web_text_cells();
    const cursor = x.glimmora_web_text_cursor();
    const touch = touchOnly.matches;
    lastRow = Math.floor(cursor / 80);
    for (let r = 0; r < 25; ++r) {
      const text = rowText(cells, r);
      if (text.trim() !== '') lastRow = Math.max(lastRow, r);
      const colourAt = (c) => HEAPU8[cells + (r * 80 + c) * 2 + 1] & 15;
      // A line that fills the row goes on in the next one (the console wrapped it there).
      wraps[r] = text[79] !== ' ' && r < 24;
      if (touch && text.startsWith(kKeysLine)) {
        rowHtml[r] = `<span class="c${colourAt(0)}">${escapeText(kTouchLine)}</span>`;
        continue;
      }
      const links = linksOf(text);
      let html = '';
      let colour = -1;
      let link = 0;
      for (let c = 0; c < 80; ++c) {
        const at = cells + (r * 80 + c) * 2;
        const cellColour = colourAt(c);
        const isCursor = r * 80 + c === cursor && state === State.Ended;
        if (link < links.length && c === links[link].start) {
          if (colour >= 0) html += '</span>';
          html += `<span class="c${cellColour}"><a href="${escapeText(links[link].href)}">`;
          colour = cellColour;
        }
        const inLink = link < links.length && c >= links[link].start;
        if (!inLink && (cellColour !== colour || isCursor)) {
          if (colour >= 0) html += '</span>';
          colour = cellColour;
          html += `<span class="c${colour}${isCursor ? ' cursor' : ''}">`;
        }
        html += glyphs[HEAPU8[at]];
        if (inLink && c === links[link].end - 1) {
          html += '</a></span>';
          colour = -1;
          ++link;
        } else if (isCursor) {
          html += '</span>';
          colour = -1;
        }
      }
      if (colour >= 0) html += '</span>';
      rowHtml[r] = html;
    }
    showRows();
    placeAgainButton();
  }
  // The rows as the screen has them; flowing, a line that the console wrapped at the screen's edge
  // is one again, and the screen ends with its last line of text (or the cursor's).
  const rowHtml = new Array(25).fill('');
  const wraps = new Array(25).fill(false);
  let lastRow = 24;
  function showRows() {
    const flow = textBox.classList.contains('flow');
    for (let r = 0; r < 25; ++r) {
      let html = rowHtml[r];
      let hidden = flow && r > lastRow;
      if (flow) {
        if (r > 0 && wraps[r - 1]) hidden = true;
        for (let next = r; wraps[next] && next < 24; ++next) html += rowHtml[next + 1];
      }
      rows[r].innerHTML = html;
      rows[r].hidden = hidden;
    }
  }

  // Where a column of the 80 would be narrower than this (CSS pixels), the text is not readable as
  // the 80x25 screen: it flows in the window instead, at a readable size (difference D44).
  const kNarrowestColumn = 7;

  // The text box covers the picture's rectangle; its 80 columns are stretched to its width. On a
  // narrow window it covers the window and its lines wrap.
  function placeText() {
    const ratio = geometry.ratio;
    const left = geometry.x / ratio, top = geometry.y / ratio;
    const width = geometry.w / ratio, height = geometry.h / ratio;
    const flow = width / 80 < kNarrowestColumn;
    textBox.classList.toggle('flow', flow);
    showRows();
    if (flow) {
      for (const p of ['left', 'top', 'width', 'height']) textBox.style[p] = '';
      for (const p of ['fontSize', 'lineHeight', 'transform']) textRows.style[p] = '';
      return;
    }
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
  // "Run again" goes on the screen's last lines, or under the text when it flows.
  function placeAgainButton() {
    if (textBox.classList.contains('flow')) {
      const bottom = textBox.hidden ? 0 : textRows.getBoundingClientRect().bottom;
      againButton.style.left = '16px';
      againButton.style.top = `${Math.round(bottom + 16)}px`;
      return;
    }
    const ratio = geometry.ratio;
    againButton.style.left = `${(geometry.x + geometry.w * 0.04) / ratio}px`;
    againButton.style.top = `${(geometry.y + geometry.h * 0.8) / ratio}px`;
  }
  addEventListener('keydown', (event) => {
    if (state === State.Ended && event.key === 'Enter' && event.target === document.body) start();
  });

