// The page: draws the host's windows, dialogs, figures and command window from
// /api/state and /api/events, and sends what a user's hand does as actions.
'use strict';

(() => {
  const token = new URLSearchParams(location.search).get('token');
  const api = path => (token ? `${path}${path.includes('?') ? '&' : '?'}token=${encodeURIComponent(token)}` : path);
  const $ = id => document.getElementById(id);
  const make = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  };

  const desktop = $('desktop'), dialogsEl = $('dialogs'), figuresEl = $('figures'), surface = $('surface');
  const statusEl = $('status'), stopBtn = $('stop'), continueBtn = $('continue');
  const consoleEl = $('console-text'), lineEl = $('console-line');
  const consoleNode = document.createTextNode('');
  consoleEl.append(consoleNode);

  let seq = 0, busy = false, paused = false, waiting = 0, connected = false, ended = false, notice = '';
  const windows = new Map();   // handle -> {data, el, body, controls: Map(tag -> {data, el, sent})}
  const order = [];            // open window handles, back to front
  const dialogs = new Map();   // id -> {data, el}
  const figures = new Map();   // id -> {fig, el}
  let uid = 0;

  // ---- Actions: sent one after another, so the host takes them in the order made

  let chain = Promise.resolve();
  function post(action) {
    return fetch(api('/api/action'), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(action),
    }).then(async r => {
      if (r.ok) return;
      const body = await r.json().catch(() => ({}));
      say(`Refused: ${body.error || `HTTP ${r.status}`}`);
    }, () => say('The host did not answer.'));
  }
  const send = action => (chain = chain.then(() => post(action)));

  // ---- Status bar

  function say(text) {
    notice = text;
    paintStatus();
  }
  function paintStatus() {
    let text = ended ? 'The host has ended.'
      : !connected ? 'Not connected to the host; retrying…'
      : paused ? 'Paused: press Continue to go on'
      : busy ? `Working…${waiting > 0 ? ` ${waiting} waiting` : ''}` : 'Ready';
    if (notice && connected) text += ` — ${notice}`;
    statusEl.textContent = text;
    statusEl.dataset.state = !connected ? 'offline' : paused ? 'paused' : busy ? 'busy' : 'ready';
    document.body.classList.toggle('offline', !connected);
    document.body.classList.toggle('busy', connected && busy);
    // Work may close its window and open another: no window is only said of a host at rest.
    $('no-windows').hidden = windows.size > 0 || busy;
    stopBtn.hidden = !(connected && busy);
    continueBtn.hidden = !(connected && paused);
    for (const e of [lineEl, $('open-launcher')]) e.disabled = ended;
  }
  stopBtn.addEventListener('click', () => post({ op: 'stop' }));
  continueBtn.addEventListener('click', () => post({ op: 'continue' }));
  // What typing the launcher's name does.
  $('open-launcher').addEventListener('click', () => send({ op: 'run', text: 'pelmora' }));

  // Brings what just appeared into view when it lies outside it.
  const reveal = el => el?.scrollIntoView({ block: 'nearest', inline: 'nearest' });

  // ---- Windows

  const colour = bg =>
    Array.isArray(bg) && bg.length === 3
      ? `rgb(${bg.map(v => Math.round(255 * Math.min(1, Math.max(0, Number(v) || 0)))).join(',')})`
      : '';

  function placeAt(el, c) {
    el.style.left = `${c.x}px`;
    el.style.top = `${c.y}px`;
    el.style.width = `${c.w}px`;
    el.style.height = `${c.h}px`;
  }

  function makeField(win, c) {
    const el = make(c.data.string.includes('\n') ? 'textarea' : 'input', 'field');
    if (el.tagName === 'INPUT') el.type = 'text';
    el.id = c.id;
    el.spellcheck = false;
    el.addEventListener('change', () => commit(win, c));
    el.addEventListener('keydown', e => {
      if (e.key === 'Enter' && el.tagName === 'INPUT') commit(win, c);
    });
    placeAt(el, c.data);
    return el;
  }

  // A text on the same line as a field is that field's label, as `show` reads it.
  function labelOf(data, c) {
    return data.controls.find(l => l.kind === 'text' && l.y === c.y);
  }

  function closeButton(label, action) {
    const b = make('button', 'close', '×');
    b.type = 'button';
    b.title = label;
    b.setAttribute('aria-label', label);
    b.addEventListener('click', () => send(action));
    return b;
  }

  function openWindow(data) {
    if (windows.has(data.handle)) removeWindow(data.handle);
    const el = make('section', 'window');
    el.setAttribute('aria-label', data.title);
    el.dataset.name = data.name;
    el.dataset.handle = data.handle;
    const bar = make('div', 'titlebar');
    bar.append(make('h3', 'title', data.title), closeButton('Close window', { op: 'close', window: data.handle }));
    const body = make('div', 'body');
    body.style.width = `${data.w}px`;
    body.style.height = `${data.h}px`;
    el.append(bar, body);

    const win = { data, el, body, controls: new Map() };
    const ids = new Map();
    for (const cd of data.controls) ids.set(cd.tag, `f${++uid}`);
    const labelled = new Map();
    for (const cd of data.controls) {
      const l = cd.kind === 'edit' && labelOf(data, cd);
      if (l) labelled.set(l.tag, ids.get(cd.tag));
    }
    for (const cd of data.controls) {
      const c = { data: cd, id: ids.get(cd.tag), sent: cd.string, el: null };
      if (cd.kind === 'edit') c.el = makeField(win, c);
      else if (cd.kind === 'button') {
        c.el = make('button', 'push');
        c.el.type = 'button';
        c.el.addEventListener('click', () => press(win, c));
        placeAt(c.el, cd);
      } else {
        c.el = make(labelled.has(cd.tag) ? 'label' : 'div', 'label');
        if (labelled.has(cd.tag)) c.el.htmlFor = labelled.get(cd.tag);
        placeAt(c.el, cd);
      }
      c.el.dataset.tag = cd.tag;
      paintControl(c);
      win.controls.set(cd.tag, c);
      body.append(c.el);
    }
    windows.set(data.handle, win);
    const next = [...windows.values()].find(w => w !== win && w.data.handle > data.handle);
    desktop.insertBefore(el, next ? next.el : null);
    raise(data.handle);
  }

  function paintControl(c) {
    const { data, el } = c;
    if (data.kind === 'edit') {
      // Typing the user has not sent yet stays; the model's text shows otherwise.
      if (!(document.activeElement === el && el.value !== c.sent)) el.value = data.string;
      c.sent = data.string;
    } else {
      el.textContent = data.string;
      el.title = data.kind === 'text' ? data.string : '';
    }
    el.style.backgroundColor = colour(data.background);
  }

  function setField(handle, tag, string, background) {
    const win = windows.get(handle);
    const c = win && win.controls.get(tag);
    if (!c) return;
    c.data.string = string;
    c.data.background = background;
    if (c.el.tagName === 'INPUT' && string.includes('\n')) {
      const el = makeField(win, c);
      el.dataset.tag = tag;
      c.el.replaceWith(el);
      c.el = el;
    }
    paintControl(c);
  }

  function commit(win, c) {
    const text = c.el.value;
    if (text === c.sent) return;
    c.sent = text;
    send({ op: 'type', window: win.data.handle, tag: c.data.tag, text });
  }

  function press(win, c) {
    // The press must see what was typed in the window's fields.
    for (const f of win.controls.values()) if (f.data.kind === 'edit') commit(win, f);
    send({ op: 'press', window: win.data.handle, tag: c.data.tag });
  }

  function removeWindow(handle) {
    const win = windows.get(handle);
    if (!win) return;
    win.el.remove();
    windows.delete(handle);
    const i = order.indexOf(handle);
    if (i >= 0) order.splice(i, 1);
  }

  function raise(handle) {
    const i = order.indexOf(handle);
    if (i >= 0) order.splice(i, 1);
    if (windows.has(handle)) order.push(handle);
    markFront();
  }

  function markFront() {
    const front = order[order.length - 1];
    for (const [h, w] of windows) {
      w.el.classList.toggle('front', h === front);
      if (h === front) w.el.setAttribute('aria-current', 'true');
      else w.el.removeAttribute('aria-current');
    }
    paintStatus();
  }

  // ---- Warning dialogs, over the windows' area

  function addDialog(data) {
    dialogs.get(data.id)?.el.remove();
    const el = make('div', 'dialog');
    el.setAttribute('role', 'alertdialog');
    el.dataset.window = data.window;  // the window it speaks for
    const title = make('div', 'dialog-title', data.title);
    const message = make('p', 'dialog-message', data.message);
    title.id = `d${++uid}`;
    message.id = `d${++uid}`;
    el.setAttribute('aria-labelledby', title.id);
    el.setAttribute('aria-describedby', message.id);
    const ok = make('button', 'ok', 'OK');
    ok.type = 'button';
    ok.addEventListener('click', () => send({ op: 'dismiss', id: data.id }));
    el.append(title, message, ok);
    dialogs.set(data.id, { data, el });
    dialogsEl.append(el);
    placeDialogs();
    // OK takes the keyboard unless the user is typing somewhere.
    if (!document.activeElement?.matches('input, textarea')) ok.focus({ preventScroll: true });
  }

  function removeDialog(id) {
    dialogs.get(id)?.el.remove();
    dialogs.delete(id);
    placeDialogs();
  }

  function placeDialogs() {
    let n = 0;
    for (const d of dialogs.values()) d.el.style.setProperty('--stack', n++);
  }

  // Escape answers the newest dialog as its OK does.
  document.addEventListener('keydown', e => {
    const last = [...dialogs.keys()].pop();
    if (e.key !== 'Escape' || last === undefined) return;
    e.preventDefault();
    send({ op: 'dismiss', id: last });
  });

  // ---- Figures as SVG

  const SVG = 'http://www.w3.org/2000/svg';
  const svg = (tag, attrs, text) => {
    const e = document.createElementNS(SVG, tag);
    for (const k in attrs) e.setAttribute(k, attrs[k]);
    if (text !== undefined) e.textContent = text;
    return e;
  };
  const COLOURS = ['#1f5fbf', '#d0552b', '#2f9a48', '#8b3fb5', '#b8860b', '#0b8b8b', '#c2185b'];

  const decimals = step => Math.max(0, Math.min(12, -Math.floor(Math.log10(step) + 1e-9)));

  // An axis spans its data, with ticks at round steps (1, 2, 5 times a power
  // of ten) inside. Far from 1 the labels share a power of ten, exp, that the
  // axis shows once.
  function linearAxis(lo, hi) {
    if (!(hi > lo)) {  // one value: a round span about it
      const d = lo === 0 ? 1 : 10 ** Math.floor(Math.log10(Math.abs(lo)));
      lo -= d;
      hi += d;
    }
    const raw = (hi - lo) / 6, p = 10 ** Math.floor(Math.log10(raw));
    const step = [1, 2, 5, 10].map(m => m * p).find(s => s >= raw);
    const top = Math.floor(Math.log10(Math.max(Math.abs(lo), Math.abs(hi))) + 1e-9);
    const exp = top >= 5 || top <= -4 ? top : 0, unit = 10 ** exp, dec = decimals(step / unit);
    const ticks = [];
    for (let k = Math.ceil(lo / step - 1e-9); k <= Math.floor(hi / step + 1e-9); k++)
      ticks.push({ v: k * step, label: (k === 0 ? 0 : (k * step) / unit).toFixed(dec) });
    return { map: v => (v - lo) / (hi - lo), ticks, minor: [], exp };
  }

  // A logarithmic axis spans its data (both ends positive): ticks at the
  // decades inside with lines at 2..9 times each, or over less than two
  // decades at round numbers (1..9, or 1, 2, 5 times a power of ten).
  function logAxis(lo, hi) {
    if (!(hi > lo)) {
      lo /= 2;
      hi *= 2;
    }
    const a = Math.log10(lo), b = Math.log10(hi), inside = v => v >= lo * (1 - 1e-9) && v <= hi * (1 + 1e-9);
    const times = ms => {
      const vs = [];
      for (let k = Math.floor(a); k <= Math.floor(b); k++) for (const m of ms) if (inside(m * 10 ** k)) vs.push(m * 10 ** k);
      return vs;
    };
    let ticks = times([1]).map(v => ({ v, exp: Math.round(Math.log10(v)) })), minor = [];
    if (ticks.length >= 2) {
      if (b - a <= 8) minor = times([2, 3, 4, 5, 6, 7, 8, 9]);
    } else {
      const vs = [[1, 2, 3, 4, 5, 6, 7, 8, 9], [1, 2, 5]].map(times).find(vs => vs.length <= 8) || times([1, 2, 5]);
      ticks = vs.map(v => ({ v, label: String(Number(v.toPrecision(12))) }));
    }
    return { map: v => (Math.log10(v) - a) / (b - a), ticks, minor, exp: 0 };
  }

  function range(lines, key) {
    let lo = Infinity, hi = -Infinity;
    for (const l of lines)
      for (const v of l[key]) {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
    return lo <= hi ? [lo, hi] : null;
  }

  // "10" with exp raised after it.
  function power(attrs, exp, before = '') {
    const text = svg('text', attrs, `${before}10`);
    text.append(svg('tspan', { dy: -6, 'font-size': '0.75em' }, String(exp)));
    return text;
  }

  const CHAR = 7.7;  // the widest digit of the tick labels' font, in the figure's units

  // The figure's drawing, W by H units: as wide as the figures' area, its
  // height in the proportion 380:560 but within the view's.
  function figureSize() {
    const W = Math.max(320, Math.floor(figuresEl.clientWidth) - 18);
    return [W, Math.round(Math.max(240, Math.min((W * 380) / 560, surface.clientHeight - 72)))];
  }

  function drawSvg(fig, [W, H]) {
    const lines = (fig.lines || []).filter(l => l.x && l.y && l.x.length);
    const log = fig.kind === 'semilogx';
    const xr = range(lines, 'x') || (log ? [1, 10] : [0, 1]);
    const yr = range(lines, 'y') || [0, 1];
    const xa = log ? logAxis(xr[0], xr[1]) : linearAxis(xr[0], xr[1]);
    const ya = linearAxis(yr[0], yr[1]);
    // Margins wide enough for the longest label at the left and the last one at the right.
    const widest = Math.max(...ya.ticks.map(t => t.label.length));
    const last = xa.ticks[xa.ticks.length - 1];
    const T = fig.title || ya.exp ? 36 : 16, B = xa.exp ? 58 : 44;
    const L = Math.max(64, 14 + CHAR * widest), R = Math.max(18, 4 + (CHAR * (last.label ?? '100').length) / 2);
    const pw = W - L - R, ph = H - T - B;
    const px = v => L + xa.map(v) * pw, py = v => T + (1 - ya.map(v)) * ph;

    const root = svg('svg', { viewBox: `0 0 ${W} ${H}`, class: 'plot', role: 'img' });
    root.setAttribute('aria-label', fig.title || `Figure ${fig.id}`);
    if (fig.title) root.append(svg('text', { x: L + pw / 2, y: 22, class: 'plot-title', 'text-anchor': 'middle' }, fig.title));
    root.append(svg('rect', { x: L, y: T, width: pw, height: ph, class: 'plot-area' }));
    const grid = svg('g', { class: 'grid' }), minor = svg('g', { class: 'grid minor' }), labels = svg('g', { class: 'ticks' });
    for (const v of xa.minor) minor.append(svg('line', { x1: px(v), x2: px(v), y1: T, y2: T + ph }));
    for (const t of xa.ticks) {
      const x = px(t.v);
      grid.append(svg('line', { x1: x, x2: x, y1: T, y2: T + ph }));
      labels.append(svg('line', { x1: x, x2: x, y1: T + ph, y2: T + ph + 5 }));
      const at = { x, y: T + ph + 20, 'text-anchor': 'middle' };
      labels.append(t.exp === undefined ? svg('text', at, t.label) : power(at, t.exp));
    }
    if (xa.exp) labels.append(power({ x: L + pw, y: T + ph + 40, 'text-anchor': 'end', class: 'exp' }, xa.exp, '×'));
    if (ya.exp) labels.append(power({ x: L, y: T - 8, 'text-anchor': 'start', class: 'exp' }, ya.exp, '×'));
    for (const t of ya.ticks) {
      const y = py(t.v);
      grid.append(svg('line', { x1: L, x2: L + pw, y1: y, y2: y }));
      labels.append(svg('line', { x1: L - 5, x2: L, y1: y, y2: y }));
      labels.append(svg('text', { x: L - 8, y: y + 4, 'text-anchor': 'end' }, t.label));
    }
    root.append(minor, grid, labels);
    const clip = `clip${++uid}`;
    const cp = svg('clipPath', { id: clip });
    cp.append(svg('rect', { x: L, y: T, width: pw, height: ph }));
    root.append(cp);
    const plotted = svg('g', { 'clip-path': `url(#${clip})` });
    // A line is drawn in pieces, split where the host left a gap; a piece of one point as a marker.
    lines.forEach((l, i) => {
      const n = Math.min(l.x.length, l.y.length), ends = [...(l.gaps || []).filter(g => g > 0 && g < n), n];
      const stroke = COLOURS[i % COLOURS.length];
      for (let from = 0, j = 0; j < ends.length; from = ends[j++]) {
        const pts = [];
        for (let k = from; k < ends[j]; k++) pts.push(`${px(l.x[k]).toFixed(1)},${py(l.y[k]).toFixed(1)}`);
        if (pts.length === 1) {
          const [cx, cy] = pts[0].split(',');
          plotted.append(svg('circle', { cx, cy, r: 3, class: 'marker', fill: stroke }));
        } else if (pts.length) {
          plotted.append(svg('polyline', { points: pts.join(' '), class: 'line', stroke }));
        }
      }
    });
    root.append(plotted, svg('rect', { x: L, y: T, width: pw, height: ph, class: 'plot-frame' }));
    return root;
  }

  function drawFigure(fig) {
    let el = figures.get(fig.id)?.el;
    if (!el) {
      el = make('figure', 'figure-card');
      el.dataset.id = fig.id;
      const next = [...figures.entries()].find(([id]) => id > fig.id);
      figuresEl.insertBefore(el, next ? next[1].el : null);
    }
    figures.set(fig.id, { fig, el });
    const caption = make('figcaption', 'figure-caption');
    caption.append(make('span', 'figure-name', `Figure ${fig.id}`));
    if (fig.omitted > 0) caption.append(make('span', 'figure-note', `${fig.omitted} lines not shown`));
    caption.append(closeButton('Close figure', { op: 'close', figure: fig.id }));
    el.replaceChildren(caption, drawSvg(fig, figureSize()));
    el.setAttribute('aria-label', `Figure ${fig.id}${fig.title ? `: ${fig.title}` : ''}`);
  }

  function removeFigure(id) {
    figures.get(id)?.el.remove();
    figures.delete(id);
  }

  // A new size of the windows' area draws the figures anew to fit it.
  let drawnSize = '';
  new ResizeObserver(() => {
    const size = figureSize().join('x');
    if (size === drawnSize) return;
    drawnSize = size;
    for (const { fig } of figures.values()) drawFigure(fig);
  }).observe(surface);

  // ---- Command window

  const KEEP = 1 << 20;
  let pending = '', scheduled = false;
  function appendConsole(text) {
    pending += text;
    if (!scheduled) {
      scheduled = true;
      requestAnimationFrame(flushConsole);
    }
  }
  function flushConsole() {
    scheduled = false;
    const atEnd = consoleEl.scrollTop + consoleEl.clientHeight >= consoleEl.scrollHeight - 8;
    consoleNode.appendData(pending);
    pending = '';
    if (consoleNode.length > KEEP + KEEP / 4) {
      const cut = consoleNode.data.indexOf('\n', consoleNode.length - KEEP);
      consoleNode.deleteData(0, cut < 0 ? consoleNode.length - KEEP : cut + 1);
    }
    if (atEnd) consoleEl.scrollTop = consoleEl.scrollHeight;
  }

  const history = [];
  let hpos = 0, draft = '';
  $('console-form').addEventListener('submit', e => {
    e.preventDefault();
    const text = lineEl.value;
    // Enter on an empty line goes on from a pause, as it does on a terminal.
    if (paused && !text.trim()) {
      post({ op: 'continue' });
      return;
    }
    if (text.trim() && history[history.length - 1] !== text) history.push(text);
    hpos = history.length;
    draft = '';
    lineEl.value = '';
    consoleEl.scrollTop = consoleEl.scrollHeight;
    send({ op: 'run', text });
  });
  lineEl.addEventListener('keydown', e => {
    if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
    e.preventDefault();
    if (hpos === history.length) draft = lineEl.value;
    hpos = Math.max(0, Math.min(history.length, hpos + (e.key === 'ArrowUp' ? -1 : 1)));
    lineEl.value = hpos === history.length ? draft : history[hpos];
    lineEl.setSelectionRange(lineEl.value.length, lineEl.value.length);
  });

  // ---- State and events

  function rebuild(s) {
    for (const h of [...windows.keys()]) removeWindow(h);
    for (const d of dialogs.values()) d.el.remove();
    dialogs.clear();
    figuresEl.replaceChildren();
    figures.clear();
    seq = s.seq;
    busy = !!s.busy;
    paused = !!s.paused;
    waiting = s.waiting || 0;
    for (const w of [...s.windows].sort((a, b) => a.handle - b.handle)) openWindow(w);
    order.length = 0;
    order.push(...s.windows.map(w => w.handle));
    if (s.front && windows.has(s.front)) raise(s.front);
    markFront();
    for (const d of s.dialogs) addDialog(d);
    for (const f of s.figures) drawFigure(f);
    pending = '';
    consoleNode.data = s.console;
    consoleEl.scrollTop = consoleEl.scrollHeight;
    paintStatus();
  }

  function apply(ev) {
    if (typeof ev.seq === 'number') {
      if (ev.seq <= seq) return;
      seq = ev.seq;
    }
    switch (ev.type) {
      case 'console': appendConsole(ev.text); break;
      case 'open': openWindow(ev.window); reveal(windows.get(ev.window.handle)?.el); break;
      case 'close': removeWindow(ev.handle); markFront(); break;
      case 'front': raise(ev.handle); break;
      case 'field': setField(ev.window, ev.tag, ev.string, ev.background); break;
      case 'dialog': addDialog(ev.dialog); break;
      case 'dismiss': removeDialog(ev.id); break;
      case 'figure': drawFigure(ev.figure); reveal(figures.get(ev.figure.id).el); break;
      case 'closefigure': removeFigure(ev.id); break;
      case 'busy': busy = true; paintStatus(); break;
      case 'idle': busy = false; notice = ''; paintStatus(); break;
      case 'pause': paused = true; paintStatus(); break;
      case 'waiting': waiting = ev.count; paintStatus(); break;
      case 'resume': paused = false; paintStatus(); break;
      case 'reset': load(); break;
      case 'end': end(); break;
    }
  }

  let source = null, retries = 0, refused = 0;
  function end() {
    ended = true;
    connected = false;
    source?.close();
    source = null;
    paintStatus();
  }
  async function load() {
    if (ended) return;
    if (source) source.close();
    source = null;
    let s;
    try {
      const r = await fetch(api('/api/state'));
      if (!r.ok) throw new Error(`HTTP ${r.status}`);
      s = await r.json();
    } catch (e) {
      // Refused twice in a row (the host's "end" lost as it stopped): no host listens any more.
      refused = e instanceof TypeError ? refused + 1 : 0;
      if (refused >= 2) return end();
      connected = false;
      paintStatus();
      setTimeout(load, Math.min(5000, 500 * ++retries));
      return;
    }
    retries = refused = 0;
    connected = true;
    rebuild(s);
    source = new EventSource(api(`/api/events?since=${seq}`));
    source.onmessage = e => {
      let ev;
      try { ev = JSON.parse(e.data); } catch { return; }
      apply(ev);
    };
    source.onerror = () => {
      // A reconnect rebuilds from the whole state rather than trusting the stream.
      if (!source) return;
      source.close();
      source = null;
      connected = false;
      paintStatus();
      setTimeout(load, 500);
    };
  }
  load();
})();
