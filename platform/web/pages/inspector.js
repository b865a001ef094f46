// The frame inspector of a demo's page: the frame rate and count, Pause, Step and Go on,
// and, opened, the frame's calls with the lines that made them, the matrices, each
// vertex's way to its pixel, the picture after each call, the frustum from beside, and
// experiments that change the calls where they pass beneath the program (the layer in
// platform/web/inspect.cpp, which records the frames and carries the changes out).
// window.demo.inspect() records the next frame and resolves to its report.
'use strict';
(function () {
  const name = document.body.dataset.demo;
  const SOURCE = name + '/' + name + '.cpp'; // the file the page's source listing shows
  const panel = document.getElementById('inspector');
  const canvas = document.getElementById('canvas');
  const demo = window.demo;
  const SWITCHES = [ // what demo_inspect_force takes, and what each does
    { id: 'depth-off', force: 0, label: 'Depth test off', wants: (s) => s.depth },
    { id: 'depth-on', force: 1, label: 'Depth test on', wants: (s) => !s.depth },
    { id: 'flat', force: 2, label: 'Flat shading (each primitive in the colour of its ' +
      'last vertex, GL_FLAT)', wants: (s) => s.drawn },
    { id: 'nearest', force: 3, label: 'Nearest filtering (GL_NEAREST)',
      wants: (s) => s.textured, cannot: 'nothing in this frame is textured' },
    { id: 'culling', force: 4, label: 'Face culling (back faces, GL_CULL_FACE)',
      wants: (s) => s.drawn },
    { id: 'wireframe', force: 5, label: 'Wireframe (the polygons\' edges, GL_LINE)',
      wants: (s) => s.drawn },
  ];
  const NOTHING_DRAWN = 'this frame draws nothing for it to change';

  // --- the panel's elements ---------------------------------------------------------

  const make = (tag, attributes, ...children) => {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes || {})) {
      if (key === 'text') node.textContent = value;
      else if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
      else node.setAttribute(key, value);
    }
    for (const child of children) if (child !== null) node.append(child);
    return node;
  };
  const rate = make('span', { class: 'rate', 'aria-live': 'off' }, 'Loading…');
  const pause = make('button', { type: 'button', id: 'pause', text: 'Pause' });
  const step = make('button', { type: 'button', id: 'step', text: 'Step', disabled: '' });
  const goOn = make('button', { type: 'button', id: 'go-on', text: 'Go on', disabled: '' });
  const open = make('button', { type: 'button', id: 'inspect', 'aria-expanded': 'false',
    'aria-controls': 'inspector-body', text: 'Inspect the frame' });
  const said = make('p', { class: 'said', 'aria-live': 'polite' });
  const calls = make('ol', { class: 'calls', 'aria-label': 'the frame\'s calls' });
  const start = make('ol', { class: 'calls start', 'aria-label': 'the calls that set the ' +
    'state the frame starts with' });
  const chosenTitle = make('h3', { id: 'chosen', tabindex: '-1', text: 'Choose a call' });
  const detail = make('div', { class: 'detail' });
  const vertices = make('table', { class: 'vertices' });
  const frustum = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  frustum.setAttribute('class', 'frustum');
  frustum.setAttribute('viewBox', '0 0 600 250');
  frustum.setAttribute('role', 'img');
  const switches = make('fieldset', { class: 'switches' },
    make('legend', { text: 'State switches, forced on every frame' }));
  const reset = make('button', { type: 'button', id: 'reset', text: 'Reset: undo every ' +
    'change' });
  const marker = make('div', { class: 'vertex-marker', hidden: '' });
  const body = make('div', { id: 'inspector-body', class: 'body', hidden: '' },
    said,
    make('div', { class: 'columns' },
      make('div', { class: 'list' }, make('h3', { text: 'The frame\'s calls' }), calls,
        make('h3', { text: 'The state it starts with, and the calls that set it' }), start),
      make('div', { class: 'chosen' }, chosenTitle, detail)),
    make('h3', { text: 'Each vertex\'s way, object → eye → clip → normalised → window' }),
    make('p', { class: 'note', text: 'Window coordinates are in pixels from the top ' +
      'left of the canvas, as in a screenshot; GL counts y from the bottom. Choose a ' +
      'vertex to mark its pixel.' }),
    make('div', { class: 'scroll' }, vertices),
    make('h3', { text: 'The frustum from beside' }), frustum,
    switches, make('p', {}, reset));
  panel.append(make('div', { class: 'bar' }, rate, pause, step, goOn, open), body);
  document.body.append(marker);

  // --- numbers, for reading and in full --------------------------------------------

  const MINUS = '\u2212';
  function rounded(value, digits = 4) {
    if (value === null) return '∞';
    let text = Number(value.toPrecision(digits)).toString();
    if (text === '-0') text = '0';
    return text.replace('-', MINUS);
  }
  const full = (value) => (value === null ? 'not a number' : String(value));
  function number(value, digits) {
    return make('span', { class: 'number', title: full(value), text: rounded(value, digits) });
  }
  function vector(values, digits) {
    const node = make('span', { class: 'vector' }, '(');
    values.forEach((value, k) => node.append(k ? ', ' : '', number(value, digits)));
    node.append(')');
    return node;
  }
  const pixels = (value) => make('span', { class: 'number', title: full(value),
    text: value.toFixed(1).replace('-', MINUS) });

  function argumentText(value) {
    if (typeof value === 'string') return make('span', { text: value });
    if (Array.isArray(value) && value.every((item) => typeof item === 'string'))
      return make('span', { text: value.join(' | ') || '0' });
    if (Array.isArray(value)) {
      const node = make('span', {}, '{');
      value.forEach((item, k) => node.append(k ? ', ' : '', number(item)));
      node.append('}');
      return node;
    }
    return value === null ? make('span', { text: 'NULL' }) : number(value);
  }
  function callText(call) {
    const node = make('code', {}, call.name + '(');
    call.arguments.forEach((value, k) => node.append(k ? ', ' : '', argumentText(value)));
    node.append(')');
    return node;
  }
  const where = (call) => (call.file ? shortFile(call.file) + ':' + call.line : 'no line');
  const shortFile = (file) => (file === SOURCE ? file.split('/').pop() : file);

  // --- the report: the frame's calls, the start, the vertices ---------------------

  let report = null, shown = null, chosen = null, chosenVertex = null;
  const changedIds = new Set();

  const allCalls = () => report.calls.concat(report.start.calls);
  const callById = (id) => allCalls().find((call) => call.id === id);

  function callItem(call) {
    const classes = ['call'];
    if (call.id === chosen) classes.push('chosen');
    if (call.made) classes.push('changed');
    if (call.off) classes.push('off');
    const button = make('button', { type: 'button', class: classes.join(' '),
      'data-id': call.id, onclick: () => choose(call.id) }, callText(call));
    if (call.made) button.append(make('span', { class: 'was', text: ' changed' }));
    if (call.off) button.append(make('span', { class: 'was', text: ' left out' }));
    return make('li', {}, button, ' ', make('span', { class: 'where', text: where(call) }),
      call.sets ? make('span', { class: 'sets', text: ' — ' + call.sets }) : null);
  }

  // the frame's calls, each glBegin to its glEnd in a list of its own
  function renderCalls() {
    calls.replaceChildren();
    let list = calls;
    for (const call of report.calls) {
      const item = callItem(call);
      if (call.name === 'glBegin') {
        item.classList.add('group');
        list.append(item);
        list = make('ol', { class: 'calls' });
        item.append(list);
      } else if (call.name === 'glEnd' && list !== calls) {
        list.append(item);
        list = calls;
      } else {
        list.append(item);
      }
    }
    start.replaceChildren(...report.start.calls.map(callItem));
  }

  function renderVertices() {
    vertices.replaceChildren(make('thead', {}, make('tr', {},
      ...['call', 'object', 'eye', 'clip', 'normalised (NDC)', 'window x, y from the top',
        'GL\'s y', 'depth', 'colour', 'texture coordinate'].map((text) =>
        make('th', { scope: 'col', text })))));
    const rows = make('tbody');
    report.vertices.forEach((vertex, index) => {
      const call = report.calls[vertex.call];
      const row = make('tr', { 'data-vertex': index, tabindex: '0', class: 'vertex',
        onclick: () => chooseVertex(index),
        onkeydown: (event) => { if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault(); chooseVertex(index); } } },
      make('td', { text: where(call) }), make('td', {}, vector(vertex.object)),
      make('td', {}, vector(vertex.eye)), make('td', {}, vector(vertex.clip)),
      make('td', {}, vector(vertex.ndc)),
      make('td', {}, '(', pixels(vertex.window[0]), ', ', pixels(vertex.window[1]), ')'),
      make('td', {}, pixels(vertex.gl_window[1])), make('td', {}, number(vertex.window[2])),
      make('td', {}, vector(vertex.colour, 3)), make('td', {}, vector(vertex.texcoord)));
      rows.append(row);
    });
    vertices.append(rows);
    if (!report.vertices.length)
      vertices.append(make('caption', { text: 'This frame gives no vertex.' }));
  }

  function render() {
    renderCalls();
    renderVertices();
    renderSwitches();
    markSource();
    drawFrustum();
    const editing = detail.contains(document.activeElement) &&
      document.activeElement.tagName === 'INPUT';
    if (editing) return; // the field being edited stays as it is
    if (chosen !== null && callById(chosen)) showChosen(callById(chosen));
    else detail.replaceChildren(make('p', { text: 'Choose a call to see its arguments, ' +
      'change them, leave it out, and see the canvas as it stood just after it.' }));
    if (chosenVertex !== null && chosenVertex < report.vertices.length)
      markVertex(chosenVertex);
  }

  // --- a chosen call: its line, its numbers, its matrix or vertex, its picture -----

  // A chosen call of the frame pauses the program, and the canvas shows the last frame
  // drawn as it stood just after that call.
  function choose(id, show = true) {
    if (show && id < report.calls.length && !paused) {
      setPaused(true);
      refresh();
    }
    chosen = id;
    const call = callById(id);
    for (const node of panel.querySelectorAll('.call.chosen')) node.classList.remove('chosen');
    const button = panel.querySelector(`.call[data-id="${id}"]`);
    if (button) button.classList.add('chosen');
    showChosen(call);
    markSource();
    if (show && id < report.calls.length) showPictureAfter(call);
  }

  function showChosen(call) {
    chosenTitle.textContent = `${call.name}, ${where(call)}`;
    const parameters = report.parameters[call.name] || [];
    const fields = make('div', { class: 'fields' });
    parameters.forEach((parameter, k) => {
      const value = call.arguments[k];
      if (!['float', 'double', 'int', 'byte'].includes(parameter.kind)) return;
      const id = `argument-${call.id}-${k}`;
      const input = make('input', { id, type: 'text', inputmode: 'decimal',
        value: String(value), 'aria-describedby': id + '-said', spellcheck: 'false' });
      const message = make('span', { id: id + '-said', class: 'refused', 'aria-live': 'polite' });
      const apply = () => change(call, k, input, message);
      input.addEventListener('keydown', (event) => { if (event.key === 'Enter') apply(); });
      fields.append(make('div', { class: 'field' },
        make('label', { for: id, text: parameter.name }), input,
        make('button', { type: 'button', text: 'Change', onclick: apply }),
        call.made ? make('span', { class: 'was', text: ' the program makes ' +
          rounded(call.made[k], 8) }) : null, message));
    });
    const off = make('input', { type: 'checkbox', id: 'leave-out' });
    off.checked = !!call.off;
    off.addEventListener('change', () => {
      Module._demo_inspect_switch(call.id, off.checked ? 1 : 0);
      changedIds.add(call.id);
      changed(`${call.name} at ${where(call)} ${off.checked ? 'left out' : 'made again'}`);
    });
    detail.replaceChildren(make('p', {}, callText(call)), fields,
      make('p', {}, off, make('label', { for: 'leave-out', text: ' Leave the calls made ' +
        'on this line out' })));
    if (call.sets)
      detail.append(make('p', { text: `Made before this frame; it set the ${call.sets} ` +
        'the frame starts with. A change to it works the state out again from the ' +
        'calls that set it.' }));
    if (call.matrix) detail.append(matrixBlock(call.matrix, `The ${stackName(call.matrix.stack)} ` +
      'matrix after this call'));
    if (call.vertex !== undefined) detail.append(wayBlock(report.vertices[call.vertex]));
    if (call.file && call.file !== SOURCE) detail.append(excerpt(call));
  }

  const stackName = (stack) => ({ GL_MODELVIEW: 'model-view', GL_PROJECTION: 'projection',
    GL_TEXTURE: 'texture' })[stack] || stack;

  function matrixBlock(matrix, title) {
    const table = make('table', { class: 'matrix' });
    for (let row = 0; row < 4; ++row)
      table.append(make('tr', {}, ...[0, 1, 2, 3].map((column) =>
        make('td', {}, number(matrix.values[4 * column + row])))));
    return make('div', { class: 'matrix-block' }, make('h4', { text: title }),
      make('p', { text: matrix.words ? 'In words: ' + matrix.words + '.' : 'Not a simple ' +
        'one to say in words.' }), table,
      make('p', { class: 'note', text: 'As it acts on a column vector (x, y, z, w); GL ' +
        'keeps it column by column, values[4 × column + row].' }));
  }

  function wayBlock(vertex) {
    const steps = [['object', vector(vertex.object)], ['eye (model-view × object)',
      vector(vertex.eye)], ['clip (projection × eye)', vector(vertex.clip)],
    ['normalised (clip ÷ w)', vector(vertex.ndc)],
    ['window', make('span', {}, '(', pixels(vertex.window[0]), ', ',
      pixels(vertex.window[1]), ') px from the top left; GL\'s y ',
      pixels(vertex.gl_window[1]), ' from the bottom; depth ', number(vertex.window[2]))],
    ['colour', vector(vertex.colour, 3)], ['texture coordinate', vector(vertex.texcoord)]];
    const list = make('dl', { class: 'way' });
    for (const [term, value] of steps) list.append(make('dt', { text: term }), make('dd', {}, value));
    return make('div', {}, make('h4', { text: 'The vertex\'s way' }), list);
  }

  // a few lines of a shared source around the call's, which the page does not list
  const sources = {};
  function excerpt(call) {
    const block = make('pre', { class: 'excerpt', 'aria-label': call.file });
    const fill = (text) => {
      const lines = text.split('\n');
      for (let line = Math.max(1, call.line - 3); line <= Math.min(lines.length, call.line + 3); ++line)
        block.append(make('span', { class: 'line' + (line === call.line ? ' marked' : ''),
          'data-line': line, text: lines[line - 1] }), '\n');
    };
    if (sources[call.file]) fill(sources[call.file]);
    else fetch(call.file).then((response) => (response.ok ? response.text() : ''))
      .then((text) => { sources[call.file] = text; fill(text); }).catch(() => {});
    return make('div', {}, make('h4', { text: call.file }), block);
  }

  // the source listing: the chosen call's line marked, every line that made a call
  // chosen by a click or Enter, each changed line marked as changed
  function sourceLines() {
    return document.querySelectorAll('#source .line');
  }
  function markSource() {
    const lines = sourceLines();
    if (!report || !lines.length) return;
    const made = new Map();
    for (const call of allCalls())
      if (call.file === SOURCE) {
        if (!made.has(call.line)) made.set(call.line, []);
        made.get(call.line).push(call);
      }
    lines.forEach((line, index) => {
      const number = index + 1, here = made.get(number) || [];
      line.classList.toggle('has-calls', here.length > 0);
      line.classList.toggle('marked', here.some((call) => call.id === chosen));
      line.classList.toggle('changed', here.some((call) => call.made || call.off));
      if (here.length) {
        line.tabIndex = 0;
        line.title = here.some((call) => call.made || call.off)
          ? 'changed in the inspector: ' + here.map((call) => callText(call).textContent).join('; ')
          : 'choose to see its calls';
      } else {
        line.removeAttribute('tabindex');
        line.removeAttribute('title');
      }
    });
  }
  function chooseLine(number) {
    if (!report) return;
    const here = allCalls().filter((call) => call.file === SOURCE && call.line === number);
    for (const node of panel.querySelectorAll('.call.of-line')) node.classList.remove('of-line');
    for (const call of here)
      panel.querySelector(`.call[data-id="${call.id}"]`).classList.add('of-line');
    if (here.length) {
      choose(here[0].id, false);
      panel.querySelector(`.call[data-id="${here[0].id}"]`).scrollIntoView({ block: 'nearest' });
    }
  }
  const source = document.getElementById('source');
  source.addEventListener('click', (event) => {
    const line = event.target.closest('.line');
    if (line) chooseLine([...sourceLines()].indexOf(line) + 1);
  });
  source.addEventListener('keydown', (event) => {
    const line = event.target.closest('.line');
    if (line && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
      chooseLine([...sourceLines()].indexOf(line) + 1);
    }
  });
  new MutationObserver(markSource).observe(source, { childList: true });

  // --- a chosen vertex, on the canvas and beside the frustum ----------------------

  function chooseVertex(index) {
    chosenVertex = index;
    for (const row of vertices.querySelectorAll('tr.chosen')) row.classList.remove('chosen');
    const row = vertices.querySelector(`tr[data-vertex="${index}"]`);
    if (row) row.classList.add('chosen');
    markVertex(index);
    drawFrustum();
  }

  function markVertex(index) {
    const vertex = report.vertices[index];
    const box = canvas.getBoundingClientRect();
    const scale = box.width / canvas.width;
    marker.style.left = (window.scrollX + box.left + canvas.clientLeft + vertex.window[0] * scale) + 'px';
    marker.style.top = (window.scrollY + box.top + canvas.clientTop + vertex.window[1] * scale) + 'px';
    marker.title = `vertex ${index + 1}: (${vertex.window[0].toFixed(1)}, ` +
      `${vertex.window[1].toFixed(1)}) px`;
    marker.hidden = false;
  }
  window.addEventListener('resize', () => {
    if (chosenVertex !== null && report) markVertex(chosenVertex);
  });

  // the eye, the frustum and the frame's vertices in eye space, from above (x across,
  // the depth −z up the page) and from the side (the depth across, y up)
  const SVG = 'http://www.w3.org/2000/svg';
  function svg(tag, attributes, text) {
    const node = document.createElementNS(SVG, tag);
    for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
    if (text) node.textContent = text;
    return node;
  }
  function drawFrustum() {
    frustum.replaceChildren();
    const perspective = report.projection.perspective;
    if (!perspective) {
      frustum.setAttribute('aria-label', 'no perspective projection to draw');
      frustum.append(svg('text', { x: 300, y: 125, 'text-anchor': 'middle' },
        'The projection is not a perspective: ' + (report.projection.words || 'not a simple one')));
      return;
    }
    const { fovy, aspect, near, far } = perspective;
    const depths = report.vertices.map((vertex) => -vertex.eye[2] / vertex.eye[3]);
    const reach = Math.max(near * 1.5, ...depths.filter((depth) => depth > 0).map((d) => d * 1.4),
      Math.min(far * 1.05, 10));
    const halfUp = Math.tan(fovy * Math.PI / 360), halfAcross = halfUp * aspect;
    frustum.setAttribute('aria-label', `The frustum of a perspective of ${rounded(fovy)}°, ` +
      `aspect ${rounded(aspect)}, near ${rounded(near)}, far ${rounded(far)}, from above ` +
      'and from the side, with the frame\'s vertices');
    frustum.dataset.near = near;
    frustum.dataset.far = far;
    const views = [
      { title: 'from above (x across, depth up)', half: halfAcross, axis: 0, x0: 20 },
      { title: 'from the side (depth across, y up)', half: halfUp, axis: 1, x0: 310 }];
    for (const view of views) {
      const size = 270, group = svg('g', { class: view.axis ? 'side' : 'above' });
      // depth 0 at the eye, `reach` at the view's far edge; across, as the depth allows
      const scale = 200 / reach;
      const place = view.axis === 0
        ? (across, depth) => [view.x0 + size / 2 + across * scale * 0.5, 230 - depth * scale]
        : (across, depth) => [view.x0 + 10 + depth * scale * 1.3, 125 - across * scale * 0.5];
      const line = (a, b, attributes) => group.append(svg('line', { x1: a[0], y1: a[1],
        x2: b[0], y2: b[1], ...attributes }));
      const edge = Math.min(far, reach);
      line(place(0, 0), place(-view.half * edge, edge), { class: 'edge' });
      line(place(0, 0), place(view.half * edge, edge), { class: 'edge' });
      line(place(-view.half * near, near), place(view.half * near, near),
        { class: 'near', 'data-z': -near });
      if (far <= reach)
        line(place(-view.half * far, far), place(view.half * far, far),
          { class: 'far', 'data-z': -far });
      else
        group.append(svg('text', { class: 'far-beyond', x: place(0, reach)[0], y: place(0, reach)[1] + (view.axis ? 0 : -4),
          'text-anchor': 'middle', 'data-z': -far }, `far plane at ${rounded(far)}, beyond`));
      const eye = place(0, 0);
      group.append(svg('circle', { class: 'eye', cx: eye[0], cy: eye[1], r: 4 }),
        svg('text', { x: eye[0] + 6, y: eye[1] - 4 }, 'eye'),
        svg('text', { class: 'title', x: view.x0 + size / 2, y: 14, 'text-anchor': 'middle' },
          view.title));
      report.vertices.forEach((vertex, index) => {
        const w = vertex.eye[3] || 1;
        const at = place(vertex.eye[view.axis] / w, -vertex.eye[2] / w);
        group.append(svg('circle', { class: 'point' + (index === chosenVertex ? ' chosen' : ''),
          cx: at[0], cy: at[1], r: index === chosenVertex ? 4 : 2.5, 'data-vertex': index }));
      });
      frustum.append(group);
    }
  }

  // --- experiments: numbers changed, calls left out, switches forced, Reset -------

  const NUMBER = /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/;
  function change(call, index, input, message) {
    const text = input.value.trim();
    input.removeAttribute('aria-invalid');
    message.textContent = '';
    if (!NUMBER.test(text)) {
      refuse(input, message, `"${text}" is not a number`);
      return;
    }
    if (!Module._demo_inspect_change(call.id, index, Number(text))) {
      refuse(input, message, Module.inspectRefusal);
      return;
    }
    changedIds.add(call.id);
    changed(`${call.name} at ${where(call)}: ${report.parameters[call.name][index].name} ` +
      `is now ${text}`);
  }
  function refuse(input, message, why) {
    input.setAttribute('aria-invalid', 'true');
    message.textContent = 'Refused: ' + why + '. The program goes on as it was.';
  }

  function renderSwitches() {
    const has = { depth: report.calls.concat(report.start.calls).length > 0 &&
      report.start.enabled.includes('GL_DEPTH_TEST'), drawn: report.vertices.length > 0,
    textured: report.calls.some((call) => call.name === 'glTexCoord2f' ||
      call.name === 'glTexCoord2d') && report.calls.concat(report.start.calls)
      .some((call) => call.name === 'glBindTexture') };
    switches.querySelectorAll('div').forEach((node) => node.remove());
    for (const item of SWITCHES) {
      const input = make('input', { type: 'checkbox', id: 'switch-' + item.id });
      input.checked = !!forcedSwitches[item.id];
      input.addEventListener('change', () => {
        forcedSwitches[item.id] = input.checked;
        Module._demo_inspect_force(item.force, input.checked ? 1 : 0);
        changed(`${item.label}: ${input.checked ? 'forced' : 'no longer forced'}`);
      });
      const useless = !item.wants(has);
      switches.append(make('div', {}, input, make('label', { for: input.id,
        text: ' ' + item.label }), useless ? make('span', { class: 'note', text: ' (' +
          (item.id.startsWith('depth') ? (has.depth ? 'the depth test is on already'
            : 'the depth test is off already') : item.cannot && has.drawn ? item.cannot
            : NOTHING_DRAWN) + ')' }) : null));
    }
  }
  const forcedSwitches = {};

  reset.addEventListener('click', () => {
    Module._demo_inspect_reset();
    for (const key of Object.keys(forcedSwitches)) delete forcedSwitches[key];
    changedIds.clear();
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

  // --- frames: the rate, Pause, Step, Go on ---------------------------------------

  let paused = false, steps = 0, refreshSoon = false;
  Module.preMainLoop = () => {
    if (!paused) return true;
    if (steps > 0) {
      steps -= 1;
      return true;
    }
    return false;
  };
  function setPaused(on) {
    paused = on;
    pause.disabled = on;
    step.disabled = goOn.disabled = !on;
    if (!on) say('');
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
  goOn.addEventListener('click', () => setPaused(false));

  function say(text) {
    said.textContent = text;
  }

  // the picture after a call: the paused canvas drawn again up to it
  function showPictureAfter(call) {
    if (!paused) setPaused(true);
    if (Module._demo_inspect_show(call.id))
      say(`Paused: the canvas shows frame ${report.frame} as it stood just after ` +
        `${call.name} at ${where(call)}. Go on draws the frames again.`);
  }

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

  // --- recording: the panel open, and window.demo.inspect() -----------------------

  const isOpen = () => open.getAttribute('aria-expanded') === 'true';
  open.addEventListener('click', () => {
    const opening = !isOpen();
    open.setAttribute('aria-expanded', String(opening));
    open.textContent = opening ? 'Close the inspector' : 'Inspect the frame';
    body.hidden = !opening;
    marker.hidden = true;
    if (!started) return;
    Module._demo_inspect_every(opening ? 1 : 0);
    if (opening) {
      if (paused) steps += 1; // a paused frame was not recorded: one more is
      refreshSoon = true;
    }
  });

  let pulling = false;
  const waiting = [];
  Module.onInspected = (json) => {
    if (pulling) {
      pulled = json;
      return;
    }
    const frame = JSON.parse(json);
    for (const resolve of waiting.splice(0)) resolve(frame);
  };
  let pulled = null;

  // the last frame recorded, shown unless it is the frame shown already
  function refresh() {
    if (!started) return;
    pulling = true;
    pulled = null;
    const got = Module._demo_inspect_last();
    pulling = false;
    if (!got || pulled === null) return;
    refreshSoon = false;
    const calls = pulled.replace(/^\{"frame": \d+/, '');
    report = JSON.parse(pulled);
    if (calls !== shown) render(); // the same calls as shown: nothing to change
    shown = calls;
  }

  // Records the next frame the program draws (paused, once it is stepped on) and
  // resolves to its report, as plain data. Asked before the program has started, it
  // records the first frame.
  let started = false;
  const asked = [];
  Module.preRun.push(() => {
    started = true;
    for (const ask of asked.splice(0)) ask();
    if (isOpen()) Module._demo_inspect_every(1);
  });
  demo.inspect = () => new Promise((resolve) => {
    waiting.push(resolve);
    if (started) Module._demo_inspect_next();
    else asked.push(() => Module._demo_inspect_next());
  });
  demo.paused = () => paused;
})();
