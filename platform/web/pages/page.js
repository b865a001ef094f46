// The page of one demo: its program on the canvas, what it prints, its exit status, its
// source with line numbers, and the files it reads and writes.
'use strict';
(function () {
  const name = document.body.dataset.demo;
  // the files the program reads, fetched into its file system first
  const READS = document.body.dataset.reads.split(' ').filter((file) => file);
  const WRITES = '/archivo.png'; // what a program that reads a picture may write
  const element = (id) => document.getElementById(id);
  const canvas = element('canvas');
  const statusLine = element('status');

  // What the page and its tests know of the run: the frames drawn, the frame after which
  // the last key and the close request came, and the ending.
  const demo = window.demo = {
    stdout: '', stderr: '', status: null, exitFrame: null, keyFrame: null,
    closeFrame: null, saved: null, frames: () => Module.frames || 0,
  };

  // the drawing buffer keeps each frame until the next one, to be read back at any time
  const getContext = canvas.getContext.bind(canvas);
  canvas.getContext = (type, attributes) =>
    getContext(type, Object.assign({}, attributes, { preserveDrawingBuffer: true }));

  function ended(status, message) {
    if (demo.status !== null) return;
    demo.status = status;
    demo.exitFrame = demo.frames();
    statusLine.textContent = (message ? message + ': ' : '') + 'the program ended with ' +
      'status ' + status + ' after ' + demo.exitFrame + ' frames.';
    statusLine.className = 'ended';
    element('close').disabled = true;
  }

  // emscripten's GL emulation announces itself on standard error; the program does not
  const EMULATION = /^WARNING: using emscripten GL (emulation|immediate mode emulation)/;
  function writer(stream) {
    return (text) => {
      if (stream === 'stderr' && EMULATION.test(text)) return;
      demo[stream] += text + '\n';
      element(stream).textContent = demo[stream];
    };
  }

  // archivo.png, each time the program has written it anew
  let savedNode = null, savedStamp = null;
  function lookForSaved() {
    const found = Module.FS.analyzePath(WRITES);
    if (!found.exists || (found.object === savedNode && found.object.timestamp === savedStamp))
      return;
    savedNode = found.object, savedStamp = found.object.timestamp;
    const data = Module.FS.readFile(WRITES);
    demo.saved = data;
    const url = URL.createObjectURL(new Blob([data], { type: 'image/png' }));
    element('download').href = url;
    element('picture').src = url;
    element('saved').hidden = false;
  }

  canvas.addEventListener('keydown', () => { demo.keyFrame = demo.frames(); }, true);
  canvas.addEventListener('keyup', () => { demo.keyFrame = demo.frames(); }, true);
  element('close').addEventListener('click', () => {
    demo.closeFrame = demo.frames();
    Module._demo_close();
    canvas.focus();
  });

  window.Module = {
    canvas: canvas,
    keyboardListeningElement: canvas,
    print: writer('stdout'),
    printErr: writer('stderr'),
    onExit: (status) => ended(status),
    onAbort: (reason) => ended(1, 'aborted (' + reason + ')'),
    onFrame: READS.length ? lookForSaved : null,
    onFullScreenRefused: (error) => {
      statusLine.textContent = 'Running; the browser refused full screen: ' + error.message;
    },
    onRuntimeInitialized: () => {
      statusLine.textContent = 'Running.';
      canvas.focus();
    },
    preRun: [],
  };

  // the files a program reads, where the server has them; one it lacks stays absent
  const reads = READS.map((file) => fetch(file)
    .then((response) => (response.ok ? response.arrayBuffer() : null))
    .catch(() => null)
    .then((data) => {
      if (data) Module.preRun.push(() => Module.FS.writeFile(file, new Uint8Array(data)));
    }));
  Promise.all(reads).then(() => {
    const script = document.createElement('script');
    script.src = name + '.js';
    document.body.appendChild(script);
  });

  // the source, line by line, with comments, strings and directives marked
  const TOKENS = /("(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*')|(\/\/.*$)|(^\s*#.*$)/g;
  const escape = (text) => text.replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' })[c]);
  function marked(line) {
    let html = '', last = 0;
    line.replace(TOKENS, (match, string, comment, directive, at) => {
      const kind = string ? 'string' : comment ? 'comment' : 'directive';
      html += escape(line.slice(last, at)) + '<span class="' + kind + '">' +
        escape(match) + '</span>';
      last = at + match.length;
    });
    return html + escape(line.slice(last));
  }
  fetch(name + '.cpp').then((response) => response.text()).then((text) => {
    element('source').innerHTML = text.replace(/\n$/, '').split('\n')
      .map((line) => '<span class="line">' + marked(line) + '</span>').join('');
  });
})();
