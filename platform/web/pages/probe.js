// SPDX-License-Identifier: MIT
// The frame probe of a demo's page: the frame rate and count, Pause, Step and Go on,
// and, opened, the frame's calls with the lines that made them, the matrices, each
// vertex's way to its pixel, the picture after each call, the frustum from beside, and
// experiments that change the calls where they pass beneath the program. The layer
// beneath (platform/web/probe.cpp) records the frames and makes the changes; its
// reports are the JSON of the frame recorder (platform/record/), as on the desktop.
// window.demo.probe() records the next frame and resolves to its report.
'use strict';
(function () {
  const name = document.body.dataset.demo;
  const SOURCE = name + '/' + name + '.cpp'; // the file the page's source listing shows
  const panel = document.getElementById('probe');
  const canvas = document.getElementById('canvas');
  const demo = window.demo;
  // the switches the layer can force (demo_probe_force), and when each changes nothing
  const SWITCHES = [
    { id: 'depth-off', force: 0, label: 'Depth test off',
      idle: (frame) => !frame.depth && 'the depth test is off already' },
    { id: 'depth-on', force: 1, label: 'Depth test on',
      idle: (frame) => frame.depth && 'the depth test is on already' },
    { id: 'flat', force: 2, label: 'Flat shading: each primitive in the colour of the ' +
      'vertex GL takes it from, its last (GL_FLAT)' },
    { id: 'nearest', force: 3, label: 'Nearest filtering: each pixel the colour of one ' +
      'texel (GL_NEAREST)', idle: (frame) => !frame.textured && 'nothing is textured' },
    { id: 'culling', force: 4, label: 'Face culling: the polygons whose back faces the ' +
      'eye left out (GL_CULL_FACE, GL_BACK)' },
    { id: 'wireframe', force: 5, label: 'Wireframe: the polygons\' edges only ' +
      '(GL_LINE)' },
  ];
  const NUMBER = /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/;
  const NUMERIC = ['float', 'double', 'int', 'byte'];
  const STACKS = { GL_MODELVIEW: 'model-view', GL_PROJECTION: 'projection',
    GL_TEXTURE: 'texture' };

  let started = false; // whether the program's runtime is there to ask
  let report = null; // the frame shown
  let shown = null; // its JSON, less its number
  let chosen = null, chosenVertex = null; // what the learner chose, by id and index
  let paused = false, steps = 0; // frames to let through while paused
  let refreshSoon = false; // whether the panel wants the last frame at the next look
  const forced = {}; // the switches forced, by id

  // --- the panel's elements ---------------------------------------------------------

  function make(tag, attributes, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes || {})) {
      if (key === 'text') node.textContent = value;
      else if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
      else node.setAttribute(key, value);
    }
    for (const child of children) if (child !== null && child !== undefined) node.append(child);
    return node;
  }
  const SVG = 'http://www.w3.org/2000/svg';
  function svg(tag, attributes, text) {
    const node = document.createElementNS(SVG, tag);
    for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
    if (text) node.textContent = text;
    return node;
  }
  const button = (id, text, attributes) => make('button', { type: 'button', id, text,
    ...attributes });

  const rate = make('span', { class: 'rate', text: 'Loading…' });
  const pause = button('pause', 'Pause');
  const step = button('step', 'Step', { disabled: '' });
  const goOn = button('go-on', 'Go on', { disabled: '' });
  const open = button('open-probe', 'Probe the frame', { 'aria-expanded': 'false',
    'aria-controls': 'probe-body' });
  const said = make('p', { class: 'said', 'aria-live': 'polite' });
  const notes = make('ul', { class: 'notes', 'aria-label': 'what the browser\'s layer ' +
    'does not draw' });
  const calls = make('ol', { class: 'calls', 'aria-label': 'the frame\'s calls' });
  const start = make('ol', { class: 'calls', 'aria-label': 'the calls that set the ' +
    'state the frame starts with' });
  const chosenTitle = make('h3', { id: 'chosen', text: 'Choose a call' });
  const detail = make('div', { class: 'detail' });
  const vertices = make('table', { class: 'vertices' });
  const frustum = svg('svg', { class: 'frustum', viewBox: '0 0 600 260', role: 'img' });
  const switches = make('fieldset', { class: 'switches' },
    make('legend', { text: 'State switches, forced on every frame whatever the ' +
      'program sets' }));
  const reset = button('reset', 'Reset: undo every change');
  const marker = make('div', { class: 'vertex-marker', hidden: '' });
  const body = make('div', { id: 'probe-body', class: 'body', hidden: '' },
    said,
    make('div', { class: 'columns' },
      make('div', { class: 'list' },
        make('h3', { text: 'The frame\'s calls' }), calls,
        make('h3', { text: 'The state it starts with, and the calls that set it' }), start),
      make('div', { class: 'chosen' }, chosenTitle, detail)),
    make('h3', { text: 'Each vertex\'s way: object → eye → clip → normalised → window' }),
    make('p', { class: 'note', text: 'Window positions are in pixels from the top left ' +
      'of the canvas, as in a screenshot; GL counts y from the bottom. Choose a vertex to ' +
      'mark its pixel on the canvas. Numbers are rounded; a number\'s full value shows ' +
      'when the pointer rests on it.' }),
    make('div', { class: 'scroll' }, vertices),
    make('h3', { text: 'The frustum from beside' }), frustum,
    switches, make('p', {}, reset));
  panel.append(make('div', { class: 'bar' }, rate, pause, step, goOn, open), notes, body);
  document.body.append(marker);
  const say = (text) => { said.textContent = text; };

  // --- numbers, rounded for reading, in full on hover -------------------------------

  function rounded(value, digits = 4) {
    if (value === null) return '∞';
    const text = Number(value.toPrecision(digits)).toString();
    return (text === '-0' ? '0' : text).replace('-', '\u2212');
  }
  const full = (value) => (value === null ? 'no number' : String(value));
  const number = (value, digits) => make('span', { class: 'number', title: full(value),
    text: rounded(value, digits) });
  const pixels = (value) => make('span', { class: 'number', title: full(value),
    text: value.toFixed(1).replace('-', '\u2212') });
  function vector(values, digits) {
    const node = make('span', {}, '(');
    values.forEach((value, k) => node.append(k ? ', ' : '', number(value, digits)));
    node.append(')');
    return node;
  }

  function argument(value) {
    if (typeof value === 'string') return value;
    if (Array.isArray(value) && value.every((item) => typeof item === 'string'))
      return value.join(' | ') || '0';
    if (Array.isArray(value)) {
      const node = make('span', {}, '{');
      value.forEach((item, k) => node.append(k ? ', ' : '', number(item)));
      node.append('}');
      return node;
    }
    return value === null ? 'NULL' : number(value);
  }
  function callText(call) {
    const node = make('code', {}, call.name + '(');
    call.arguments.forEach((value, k) => node.append(k ? ', ' : '', argument(value)));
    node.append(')');
    return node;
  }
  const fileName = (file) => (file === SOURCE ? file.split('/').pop() : file);
  const where = (call) => (call.file ? fileName(call.file) + ':' + call.line : 'no line');

  // --- the report: the frame's calls, the start, the vertices -----------------------

  const allCalls = () => report.calls.concat(report.start.calls);
  const callById = (id) => allCalls().find((call) => call.id === id);
  const isFrameCall = (id) => id < report.calls.length;

  function callItem(call) {
    const classes = ['call'];
    if (call.id === chosen) classes.push('chosen');
    if (call.made) classes.push('changed');
    if (call.off) classes.push('off');
    const item = make('button', { type: 'button', class: classes.join(' '),
      'data-id': call.id, onclick: () => choose(call.id) }, callText(call));
    if (call.made) item.append(make('span', { class: 'was', text: ' changed' }));
    if (call.off) item.append(make('span', { class: 'was', text: ' left out' }));
    return make('li', {}, item, ' ', make('span', { class: 'where', text: where(call) }),
      call.sets ? make('span', { class: 'sets', text: ' — sets the ' + call.sets }) : null,
      call.matrix && call.matrix.words ? make('span', { class: 'sets', text: ` — the ` +
        `${STACKS[call.matrix.stack] || ''} matrix: ${call.matrix.words}` }) : null);
  }

  // the frame's calls, each glBegin with the calls to its glEnd in a list of their own
  function renderCalls() {
    calls.replaceChildren();
    let list = calls;
    for (const call of report.calls) {
      const item = callItem(call);
      list.append(item);
      if (call.name === 'glBegin') {
        item.classList.add('group');
        list = make('ol', { class: 'calls' });
        item.append(list);
      } else if (call.name === 'glEnd') {
        list = calls;
      }
    }
    start.replaceChildren(...report.start.calls.map(callItem));
  }

  function renderVertices() {
    const heads = ['call', 'object', 'eye', 'clip', 'normalised (NDC)',
      'window x, y from the top', 'GL\'s y', 'depth', 'colour', 'texture coordinate'];
    const rows = make('tbody');
    report.vertices.forEach((vertex, index) => {
      const pick = () => chooseVertex(index);
      rows.append(make('tr', { 'data-vertex': index, tabindex: '0', class: 'vertex' +
        (index === chosenVertex ? ' chosen' : ''), onclick: pick,
      onkeydown: (event) => {
        if (event.key !== 'Enter' && event.key !== ' ') return;
        event.preventDefault();
        pick();
      } },
      make('td', { text: where(report.calls[vertex.call]) }),
      ...['object', 'eye', 'clip', 'ndc'].map((stage) => make('td', {}, vector(vertex[stage]))),
      make('td', {}, '(', pixels(vertex.window[0]), ', ', pixels(vertex.window[1]), ')'),
      make('td', {}, pixels(vertex.gl_window[1])), make('td', {}, number(vertex.window[2])),
      make('td', {}, vector(vertex.colour, 3)), make('td', {}, vector(vertex.texcoord))));
    });
    vertices.replaceChildren(make('thead', {}, make('tr', {}, ...heads.map((text) =>
      make('th', { scope: 'col', text })))), rows);
    if (!report.vertices.length)
      vertices.append(make('caption', { text: 'This frame gives no vertex.' }));
  }

  function render() {
    renderCalls();
    renderVertices();
    renderSwitches();
    markSource();
    drawFrustum();
    if (chosenVertex !== null && chosenVertex < report.vertices.length) markVertex(chosenVertex);
    if (detail.contains(document.activeElement) && document.activeElement.tagName === 'INPUT')
      return; // the field being edited stays as it is
    if (chosen !== null && callById(chosen)) showChosen(callById(chosen));
    else detail.replaceChildren(make('p', { text: 'Choose a call to see its arguments, ' +
      'change them or leave the call out, and to see the canvas as it stood just after ' +
      'it. Choose a line of the source to find its calls.' }));
  }

  // --- a chosen call: its line, its numbers, its matrix or vertex, its picture -----

  // A call of the frame chosen pauses the program, and the canvas shows the last frame
  // drawn as it stood just after that call.
  function choose(id, show = true) {
    if (show && isFrameCall(id) && !paused) {
      setPaused(true);
      refresh();
    }
    const call = callById(id);
    if (!call) return;
    chosen = id;
    for (const node of panel.querySelectorAll('.call.chosen')) node.classList.remove('chosen');
    const item = panel.querySelector(`.call[data-id="${id}"]`);
    if (item) item.classList.add('chosen');
    showChosen(call);
    markSource();
    if (show && isFrameCall(id) && Module._demo_probe_show(id))
      say(`Paused: the canvas shows frame ${report.frame} as it stood just after ` +
        `${call.name} at ${where(call)}. Go on draws the frames again.`);
  }

  function showChosen(call) {
    chosenTitle.textContent = `${call.name}, ${where(call)}`;
    const fields = make('div', { class: 'fields' });
    (report.parameters[call.name] || []).forEach((parameter, index) => {
      if (NUMERIC.includes(parameter.kind)) fields.append(field(call, parameter, index));
    });
    const off = make('input', { type: 'checkbox', id: 'leave-out' });
    off.checked = !!call.off;
    off.addEventListener('change', () => {
      Module._demo_probe_switch(call.id, off.checked ? 1 : 0);
      changed(`${call.name} at ${where(call)} ${off.checked ? 'left out' : 'made again'}`);
    });
    detail.replaceChildren(make('p', {}, callText(call)), fields, make('p', {}, off,
      make('label', { for: 'leave-out', text: ' Leave out the calls made on this line' })));
    if (call.sets)
      detail.append(make('p', { class: 'note', text: `Made before this frame, it set the ` +
        `${call.sets} that the frame starts with. A change to it works that state out ` +
        'again from the calls that set it, as if the program had made it so.' }));
    if (call.matrix)
      detail.append(matrixBlock(call.matrix, `The ${STACKS[call.matrix.stack] || ''} ` +
        'matrix after this call'));
    if (call.name === 'gluPerspective' || (call.sets || '').startsWith('projection'))
      detail.append(matrixBlock(report.start.projection, 'The projection the frame ' +
        'starts with'));
    if (call.vertex !== undefined) detail.append(wayBlock(report.vertices[call.vertex]));
    if (call.file && call.file !== SOURCE) detail.append(excerpt(call));
  }

  // a number of the call, changed where the call passes beneath the program
  function field(call, parameter, index) {
    const id = `argument-${call.id}-${index}`;
    const input = make('input', { id, type: 'text', inputmode: 'decimal', spellcheck: 'false',
      value: String(call.arguments[index]), 'aria-describedby': id + '-said' });
    const message = make('span', { id: id + '-said', class: 'refused', 'aria-live': 'polite' });
    const apply = () => change(call, parameter, index, input, message);
    input.addEventListener('keydown', (event) => { if (event.key === 'Enter') apply(); });
    return make('div', { class: 'field' }, make('label', { for: id, text: parameter.name }),
      input, make('button', { type: 'button', text: 'Change', onclick: apply }),
      call.made ? make('span', { class: 'was', text: 'the program makes it ' +
        rounded(call.made[index], 8) }) : null, message);
  }

  function matrixBlock(matrix, title) {
    const table = make('table', { class: 'matrix' });
    for (let row = 0; row < 4; ++row)
      table.append(make('tr', {}, ...[0, 1, 2, 3].map((column) =>
        make('td', {}, number(matrix.values[4 * column + row])))));
    return make('div', { class: 'matrix-block' }, make('h4', { text: title }),
      make('p', { text: matrix.words ? 'In words: ' + matrix.words + '.'
        : 'Not a simple one to say in words.' }), table,
      make('p', { class: 'note', text: 'As it acts on a column vector (x, y, z, w); GL ' +
        'keeps it column by column, values[4 × column + row].' }));
  }

  function wayBlock(vertex) {
    const list = make('dl', { class: 'way' });
    for (const [term, value] of [
      ['object', vector(vertex.object)],
      ['eye = model-view × object', vector(vertex.eye)],
      ['clip = projection × eye', vector(vertex.clip)],
      ['normalised = clip ÷ w', vector(vertex.ndc)],
      ['window', make('span', {}, '(', pixels(vertex.window[0]), ', ',
        pixels(vertex.window[1]), ') px from the top left; GL\'s y ',
        pixels(vertex.gl_window[1]), ' from the bottom; depth ', number(vertex.window[2]))],
      ['colour', vector(vertex.colour, 3)], ['texture coordinate', vector(vertex.texcoord)]])
      list.append(make('dt', { text: term }), make('dd', {}, value));
    return make('div', {}, make('h4', { text: 'The vertex\'s way' }), list);
  }

  // a few lines of a shared source (common/) around the call's, which the page does not
  // list, fetched from beside the page
  const texts = {};
  function excerpt(call) {
    const block = make('pre', { class: 'excerpt' });
    const fill = (text) => {
      const lines = text.split('\n');
      for (let line = Math.max(1, call.line - 3); line <= Math.min(lines.length, call.line + 3);
        ++line)
        block.append(make('span', { class: 'line' + (line === call.line ? ' marked' : ''),
          text: String(line).padStart(3) + '  ' + lines[line - 1] }), '\n');
    };
    if (texts[call.file] !== undefined) fill(texts[call.file]);
    else fetch(call.file).then((response) => (response.ok ? response.text() : ''))
      .catch(() => '').then((text) => { texts[call.file] = text; fill(text); });
    return make('div', {}, make('h4', { text: call.file }), block);
  }

  // The source beside the canvas: the chosen call's line marked, every line that made a
  // call chosen by a click or Enter, each changed line marked as changed. The listing
  // shows the marks, or the editor where the pages are served editable (editor.js sets
  // demo.sourceView, and calls demo.chooseSourceLine with the line clicked there).
  const source = document.getElementById('source');
  const sourceLines = () => [...source.querySelectorAll('.line')];
  function sourceMarks() { // for each line that made a call: its classes and title
    const made = new Map();
    for (const call of allCalls())
      if (call.file === SOURCE) made.set(call.line, (made.get(call.line) || []).concat(call));
    return [...made].map(([line, here]) => {
      const changedHere = here.filter((call) => call.made || call.off);
      const classes = ['has-calls'];
      if (here.some((call) => call.id === chosen)) classes.push('marked');
      if (changedHere.length) classes.push('changed');
      return { line, classes, title: changedHere.length ? 'changed in the probe: ' +
        changedHere.map((call) => (call.off ? 'left out' : callText(call).textContent))
          .join('; ') : 'choose it to see its calls' };
    });
  }
  function markSource() {
    if (!report) return;
    const marks = sourceMarks();
    if (demo.sourceView) return demo.sourceView.mark(marks);
    const byLine = new Map(marks.map((mark) => [mark.line, mark]));
    sourceLines().forEach((line, index) => {
      const mark = byLine.get(index + 1);
      for (const name of ['has-calls', 'marked', 'changed'])
        line.classList.toggle(name, !!mark && mark.classes.includes(name));
      if (!mark) {
        line.removeAttribute('tabindex');
        line.removeAttribute('title');
        return;
      }
      line.tabIndex = 0;
      line.title = mark.title;
    });
  }
  function chooseLine(number) {
    if (!report) return;
    const here = allCalls().filter((call) => call.file === SOURCE && call.line === number);
    for (const node of panel.querySelectorAll('.call.of-line')) node.classList.remove('of-line');
    for (const call of here)
      panel.querySelector(`.call[data-id="${call.id}"]`).classList.add('of-line');
    if (!here.length) return;
    choose(here[0].id, false);
    panel.querySelector(`.call[data-id="${here[0].id}"]`).scrollIntoView({ block: 'nearest' });
  }
  const lineOf = (event) => sourceLines().indexOf(event.target.closest('.line')) + 1;
  source.addEventListener('click', (event) => chooseLine(lineOf(event)));
  source.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    chooseLine(lineOf(event));
  });
  new MutationObserver(markSource).observe(source, { childList: true });
  demo.chooseSourceLine = chooseLine;
  demo.markSource = markSource;

  // --- a chosen vertex, on the canvas and beside the frustum ------------------------

  function chooseVertex(index) {
    chosenVertex = index;
    for (const row of vertices.querySelectorAll('tr.chosen')) row.classList.remove('chosen');
    vertices.querySelector(`tr[data-vertex="${index}"]`).classList.add('chosen');
    markVertex(index);
    drawFrustum();
  }

  function markVertex(index) {
    const [x, y] = report.vertices[index].window;
    const box = canvas.getBoundingClientRect();
    const scale = canvas.clientWidth / canvas.width;
    marker.style.left = (window.scrollX + box.left + canvas.clientLeft + x * scale) + 'px';
    marker.style.top = (window.scrollY + box.top + canvas.clientTop + y * scale) + 'px';
    marker.title = `vertex ${index + 1} at (${x.toFixed(1)}, ${y.toFixed(1)}) px`;
    marker.hidden = !isOpen();
  }
  window.addEventListener('resize', () => {
    if (chosenVertex !== null && report) markVertex(chosenVertex);
  });

  // The eye, the frustum and the frame's vertices in eye space, at their true angles:
  // from above (x across, the depth −z up the page) and from the side (the depth
  // across, y up). The drawing reaches a little past the farthest vertex; a far plane
  // beyond it is named at its edge.
  function drawFrustum() {
    frustum.replaceChildren();
    const perspective = report.projection.perspective;
    if (!perspective) {
      frustum.setAttribute('aria-label', 'no perspective to draw');
      frustum.append(svg('text', { x: 300, y: 130, 'text-anchor': 'middle' },
        'The projection is not a perspective: ' + (report.projection.words || 'no simple one')));
      return;
    }
    const { fovy, aspect, near, far } = perspective;
    const depths = report.vertices.map((vertex) => -vertex.eye[2] / vertex.eye[3])
      .filter((depth) => depth > 0);
    const deepest = Math.max(2 * near, ...depths);
    const reach = far <= 2 * deepest ? 1.1 * far : 1.4 * deepest;
    frustum.setAttribute('aria-label', `the frustum of a perspective of ${rounded(fovy)}°, ` +
      `aspect ${rounded(aspect)}, near ${rounded(near)}, far ${rounded(far)}, from above ` +
      'and from the side, with the frame\'s vertices');
    const halfUp = Math.tan(fovy * Math.PI / 360);
    const views = [ // where each view puts a point at `across` from the axis, at `depth`
      { title: 'from above: x across, depth up', half: halfUp * aspect, axis: 0,
        place: (scale) => (across, depth) => [150 + across * scale, 240 - depth * scale],
        scale: Math.min(210 / reach, 135 / (halfUp * aspect * reach)) },
      { title: 'from the side: depth across, y up', half: halfUp, axis: 1,
        place: (scale) => (across, depth) => [320 + depth * scale, 140 - across * scale],
        scale: Math.min(265 / reach, 105 / (halfUp * reach)) }];
    for (const view of views) {
      const group = svg('g', { class: view.axis ? 'side' : 'above' });
      const place = view.place(view.scale);
      const line = (depth, kind, label) => {
        const [a, b] = [place(-view.half * depth, depth), place(view.half * depth, depth)];
        group.append(svg('line', { x1: a[0], y1: a[1], x2: b[0], y2: b[1], class: kind,
          'data-z': -depth }));
        if (label) group.append(svg('text', { x: b[0] + 3, y: b[1] + (view.axis ? 12 : 4) },
          label));
      };
      const edge = Math.min(far, reach);
      for (const side of [-1, 1]) {
        const [a, b] = [place(0, 0), place(side * view.half * edge, edge)];
        group.append(svg('line', { x1: a[0], y1: a[1], x2: b[0], y2: b[1], class: 'edge' }));
      }
      line(near, 'near', 'near ' + rounded(near));
      if (far <= reach) line(far, 'far', 'far ' + rounded(far));
      const eye = place(0, 0), end = place(0, reach);
      if (far > reach)
        group.append(svg('text', { class: 'far-beyond', x: end[0], y: end[1] - 6,
          'text-anchor': view.axis ? 'end' : 'middle' }, `far plane at ${rounded(far)}, beyond`));
      group.append(svg('circle', { class: 'eye', cx: eye[0], cy: eye[1], r: 4 }),
        svg('text', { x: eye[0] + 6, y: eye[1] - 5 }, 'eye'),
        svg('text', { class: 'title', x: view.axis ? 450 : 150, y: 12,
          'text-anchor': 'middle' }, view.title));
      report.vertices.forEach((vertex, index) => {
        const w = vertex.eye[3] || 1;
        const at = place(vertex.eye[view.axis] / w, -vertex.eye[2] / w);
        group.append(svg('circle', { class: 'point' + (index === chosenVertex ? ' chosen' : ''),
          cx: at[0], cy: at[1], r: index === chosenVertex ? 4 : 2.5, 'data-vertex': index }));
      });
      frustum.append(group);
    }
  }

  // --- experiments: numbers changed, calls left out, switches forced, Reset ---------

  // The number typed, refused at its field when it is not one or the call cannot take
  // it (the layer says why), the program going on as it was.
  function change(call, parameter, index, input, message) {
    const text = input.value.trim();
    input.removeAttribute('aria-invalid');
    message.textContent = '';
    const refuse = (why) => {
      input.setAttribute('aria-invalid', 'true');
      message.textContent = `Refused: ${why}. The program goes on as it was.`;
    };
    if (!NUMBER.test(text)) return refuse(`"${text}" is not a number`);
    if (!Module._demo_probe_change(call.id, index, Number(text)))
      return refuse(Module.probeRefusal);
    return changed(`${call.name} at ${where(call)}: ${parameter.name} is now ${text}`);
  }

  function renderSwitches() {
    const names = allCalls().map((call) => call.name + ' ' + call.arguments.join(' '));
    const frame = {
      depth: report.start.enabled.includes('GL_DEPTH_TEST') ||
        names.includes('glEnable GL_DEPTH_TEST'),
      textured: report.start.enabled.includes('GL_TEXTURE_2D') ||
        names.includes('glEnable GL_TEXTURE_2D'),
    };
    for (const old of switches.querySelectorAll('div')) old.remove();
    for (const item of SWITCHES) {
      const input = make('input', { type: 'checkbox', id: 'switch-' + item.id });
      input.checked = !!forced[item.id];
      input.addEventListener('change', () => {
        forced[item.id] = input.checked;
        Module._demo_probe_force(item.force, input.checked ? 1 : 0);
        changed(`${item.label.split(':')[0]} ${input.checked ? 'forced' : 'no longer forced'}`);
      });
      const idle = report.vertices.length ? item.idle && item.idle(frame)
        : 'this frame draws nothing';
      switches.append(make('div', {}, input, make('label', { for: input.id,
        text: ' ' + item.label }), idle ? make('span', { class: 'note',
        text: ` (nothing to change here: ${idle})` }) : null));
    }
  }

  reset.addEventListener('click', () => {
    Module._demo_probe_reset();
    for (const id of Object.keys(forced)) delete forced[id];
    changed('every change undone');
  });

  // A change takes effect from the next frame: drawn at once while paused.
  function changed(what) {
    if (paused) {
      steps += 1;
      say(`${what}; one frame drawn with it.`);
    } else {
      say(`${what}, from the next frame on.`);
    }
    refreshSoon = true;
  }

  // --- frames: the rate, Pause, Step, Go on -----------------------------------------

  function setPaused(on) {
    paused = on;
    pause.disabled = on;
    step.disabled = goOn.disabled = !on;
  }
  pause.addEventListener('click', () => {
    setPaused(true);
    say(`Paused after frame ${demo.frames()}.`);
    refreshSoon = true;
  });
  step.addEventListener('click', () => {
    steps += 1;
    refreshSoon = true;
  });
  goOn.addEventListener('click', () => {
    setPaused(false);
    say('');
  });
  let lastFrames = 0, lastTime = performance.now();
  setInterval(() => {
    const frames = demo.frames(), now = performance.now();
    const perSecond = (frames - lastFrames) / ((now - lastTime) / 1000);
    lastFrames = frames, lastTime = now;
    if (demo.status !== null) {
      rate.textContent = `Frame ${frames}; the program has ended.`;
      pause.disabled = step.disabled = goOn.disabled = true;
      return;
    }
    rate.textContent = paused ? `Frame ${frames}, paused`
      : `Frame ${frames} · ${perSecond.toFixed(0)} frames a second`;
    if (isOpen() && (refreshSoon || !paused)) refresh();
  }, 500);

  // --- recording: the panel open, and window.demo.probe() -------------------------

  const isOpen = () => open.getAttribute('aria-expanded') === 'true';
  open.addEventListener('click', () => {
    const opening = !isOpen();
    open.setAttribute('aria-expanded', String(opening));
    open.textContent = opening ? 'Close the probe' : 'Probe the frame';
    body.hidden = !opening;
    marker.hidden = true;
    if (!started) return;
    Module._demo_probe_every(opening ? 1 : 0); // every frame recorded while open
    if (opening && paused) steps += 1; // the paused frame was not recorded: one more is
    refreshSoon = opening;
  });


  // The layer's reports: pulled (the last frame recorded, asked for now), or the next
  // frame that window.demo.probe() asked for.
  let pulling = false, pulled = null;
  const waiting = [];
  function probed(json) {
    if (pulling) {
      pulled = json;
      return;
    }
    const frame = JSON.parse(json);
    for (const resolve of waiting.splice(0)) resolve(frame);
  }

  // the last frame recorded, drawn afresh unless its calls are those shown already
  function refresh() {
    if (!started) return;
    pulling = true;
    pulled = null;
    Module._demo_probe_last();
    pulling = false;
    if (pulled === null) return;
    refreshSoon = false;
    const calls = pulled.replace(/^\{"frame": \d+/, '');
    report = JSON.parse(pulled);
    if (calls !== shown) render();
    shown = calls;
  }

  // Records the next frame the program draws (when paused, once it is let through) and
  // resolves to its report as plain data. Asked for before the program has started, it
  // records the first frame.
  const asked = [];
  demo.on('module', (Module) => {
    // emscripten's main loop skips an animation frame when this returns false
    Module.preMainLoop = () => {
      if (!paused) return true;
      if (steps === 0) return false;
      steps -= 1;
      return true;
    };
    // what the program asks for and the layer beneath does not draw
    Module.onNote = (text) => notes.append(make('li', { text: 'Not drawn in the browser: ' +
      text + '.' }));
    Module.onProbed = probed;
    Module.preRun.push(() => {
      started = true;
      for (const ask of asked.splice(0)) ask();
      if (isOpen()) Module._demo_probe_every(1);
    });
  });
  demo.probe = () => new Promise((resolve) => {
    waiting.push(resolve);
    if (started) Module._demo_probe_next();
    else asked.push(() => Module._demo_probe_next());
  });
})();
