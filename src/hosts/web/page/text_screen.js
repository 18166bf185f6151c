// Part of the page script (see page.js): the 80x25 text screen, where the exit message shows.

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

