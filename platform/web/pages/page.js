// SPDX-License-Identifier: MIT
// The page of one demo: its files fetched at once, its program on the canvas, what it
// prints, its exit status, what keeps it from starting or running, full screen in step
// with the browser, and the files it writes. keys.js gives the program its keys,
// source.js shows its source; other scripts hook in through window.demo.on.
'use strict';
(function () {
  const body = document.body.dataset;
  const name = body.demo;
  const READS = body.reads.split(' ').filter((file) => file); // fetched into its files
  const WRITES = '/archivo.png'; // what a program that reads a picture may write
  const element = (id) => document.getElementById(id);
  const canvas = element('canvas');
  const statusLine = element('status');

  // What the page and its tests know of the run: the frames drawn, the frame after which
  // the last key and the close request came, the ending, and what kept the program from
  // starting or running ("problem"); hooks called with the runtime's Module before the
  // program's script runs ("module"), on "start", each "frame" and "end".
  const hooks = { module: [], start: [], frame: [], end: [] };
  const demo = window.demo = {
    name, canvas, keys: body.keys.split(' '),
    stdout: '', stderr: '', status: null, exitFrame: null, keyFrame: null,
    closeFrame: null, saved: null, problem: null, loadedAt: null, firstFrameAt: null,
    frames: () => (window.Module && Module.frames) || 0,
    on: (event, hook) => hooks[event].push(hook),
  };
  const call = (event, ...values) => hooks[event].forEach((hook) => hook(...values));

  // --- what went wrong, said in the page -------------------------------------------
  function say(problem) {
    if (demo.problem !== null) return;
    demo.problem = problem;
    element('problem').textContent = problem;
    element('problem').hidden = false;
    element('progress').hidden = true;
    if (demo.status === null) statusLine.textContent = 'Not running.';
    element('close').disabled = true;
  }

  // a reason as a sentence's end: an error's message, an event's kind, or the text
  function reasonText(reason) {
    let text = String(reason);
    if (reason instanceof Error) text = reason.message;
    else if (reason instanceof Event) text = 'a ' + reason.type + ' event';
    else if (!reason) text = 'no reason given';
    return /[.!?]$/.test(text) ? text : text + '.';
  }

  function webglMissing() {
    try {
      return !document.createElement('canvas').getContext('webgl');
    } catch (error) {
      return true;
    }
  }

  // What keeps the program from starting at all; without WebGL it starts, and fails as
  // on a display without OpenGL.
  function cannotStart() {
    if (location.protocol === 'file:')
      return 'This page was opened as a file, and a browser runs no WebAssembly from ' +
        'files: serve the pages with ./run.sh --web ' + name + ' (or ' +
        'platform/web/serve.py) and open http://127.0.0.1:8000/' + name + '.html.';
    if (typeof WebAssembly !== 'object')
      return 'This browser runs no WebAssembly: open the page in a browser that does.';
    if (webglMissing())
      say('This browser gives the page no WebGL, which the program draws with: turn on ' +
        'WebGL and hardware acceleration in its settings (in Chromium: Settings, System, ' +
        '"Use graphics acceleration"), then reload the page.');
    return null;
  }

  // --- the files, all fetched at once, the program's counted into the progress bar ---
  const SIZES = {}; // the bytes of each file the build wrote, before any compression
  body.sizes.split(' ').forEach((word, i, words) => {
    if (i % 2) SIZES[words[i - 1]] = Number(word);
  });
  const received = {};

  function showProgress() {
    let got = 0, all = 0;
    for (const file in SIZES) {
      got += Math.min(received[file] || 0, SIZES[file]);
      all += SIZES[file];
    }
    element('progress').value = all ? got / all : 0;
    if (demo.problem === null)
      statusLine.textContent = 'Loading… ' + Math.round(all ? 100 * got / all : 0) + '%';
  }

  function unfetched(file, response) {
    const answer = response.status + (response.statusText ? ' ' + response.statusText : '');
    return file + ' could not be fetched: the server answered ' + answer + '.' +
      (response.status === 404 ? ' Is it built? ./setup.sh --web builds the pages.' : '');
  }

  async function fetched(file) {
    let response;
    try {
      response = await fetch(file);
    } catch (error) {
      throw new Error(file + ' could not be fetched: the server did not answer (' +
        error.message + '). Is it running? ./run.sh --web ' + name + ' serves the pages.');
    }
    if (!response.ok) throw new Error(unfetched(file, response));
    if (!(file in SIZES) || !response.body) return new Uint8Array(await response.arrayBuffer());
    const reader = response.body.getReader(), chunks = [];
    let length = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      length += value.length;
      received[file] = length;
      showProgress();
    }
    const bytes = new Uint8Array(length);
    chunks.reduce((at, chunk) => (bytes.set(chunk, at), at + chunk.length), 0);
    return bytes;
  }

  // A file the program reads that cannot be fetched stays absent, as a missing file on
  // the desktop: the program says what that means; the page says why.
  function fetchReads() {
    return READS.map((file) => fetched(file).then((data) => [file, data], (error) => {
      element('missing').textContent = error.message;
      element('missing').hidden = false;
      return [file, null];
    }));
  }

  // --- the program -------------------------------------------------------------------
  function ended(status) {
    if (demo.status !== null) return;
    demo.status = status;
    demo.exitFrame = demo.frames();
    statusLine.textContent = 'the program ended with status ' + status + ' after ' +
      demo.exitFrame + ' frames.';
    statusLine.className = 'ended';
    element('close').disabled = true;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    call('end', status);
  }

  function writer(stream) {
    return (text) => {
      demo[stream] += text + '\n';
      element(stream).textContent = demo[stream];
    };
  }

  function frameDrawn(count) {
    if (count === 1) demo.firstFrameAt = performance.now();
    if (READS.length) lookForSaved();
    call('frame', count);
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

  // the drawing buffer keeps each frame until the next one, to be read back at any time
  const getContext = canvas.getContext.bind(canvas);
  canvas.getContext = (type, attributes) =>
    getContext(type, Object.assign({}, attributes, { preserveDrawingBuffer: true }));

  function start(script, wasm, reads) {
    window.Module = {
      canvas: canvas,
      keyboardListeningElement: demo.keyboard || canvas,
      wasmBinary: wasm,
      print: writer('stdout'),
      printErr: writer('stderr'),
      onExit: ended,
      onAbort: (reason) => say('The program was stopped: ' + reasonText(reason)),
      onFrame: frameDrawn,
      onFullScreenRefused: fullScreenRefused,
      onRuntimeInitialized: () => {
        if (demo.problem === null) statusLine.textContent = 'Running.';
        element('progress').hidden = true;
        canvas.focus();
        call('start');
      },
      preRun: reads.filter(([, data]) => data)
        .map(([file, data]) => () => Module.FS.writeFile(file, data)),
    };
    call('module', window.Module);
    const code = document.createElement('script');
    code.text = new TextDecoder().decode(script) + '\n//# sourceURL=' + name + '.js';
    document.body.appendChild(code);
  }

  async function load() {
    const problem = cannotStart();
    if (problem) return say(problem);
    const files = Promise.all([fetched(name + '.js'), fetched(name + '.wasm'),
      Promise.all(fetchReads())]);
    const parsed = new Promise((done) => (document.readyState === 'loading'
      ? document.addEventListener('DOMContentLoaded', done) : done()));
    let program;
    try {
      [program] = await Promise.all([files, parsed]); // the other scripts have run
    } catch (error) {
      return say(error.message);
    }
    demo.loadedAt = performance.now();
    start(...program);
  }

  // --- what stops a running program --------------------------------------------------
  // Errors no one caught, from the program's runtime or the page's own scripts.
  window.addEventListener('error', (event) => {
    if (event.error === 'unwind' || (event.error && event.error.name === 'ExitStatus')) return;
    say('The page stopped on an error: ' + reasonText(event.error || event.message));
  });
  window.addEventListener('unhandledrejection', (event) => {
    say('The page stopped on an error: ' + reasonText(event.reason));
  });

  // A browser short of graphics memory, or a phone's with the page hidden, may take the
  // WebGL context away; the program pauses until it is back, then starts again.
  canvas.addEventListener('webglcontextlost', (event) => {
    event.preventDefault(); // asks for it back
    if (window.Module && Module._demo_pause) Module._demo_pause();
    say('The browser took the WebGL context away (short of graphics memory, or on a ' +
      'phone with the page hidden): the program is paused and starts again when the ' +
      'browser gives the context back, or reload the page.');
  });
  canvas.addEventListener('webglcontextrestored', () => location.reload());

  // --- the Close button --------------------------------------------------------------
  element('close').addEventListener('click', () => {
    if (!window.Module || !Module._demo_close) return;
    demo.closeFrame = demo.frames();
    Module._demo_close();
    canvas.focus();
  });

  // --- full screen in step with the browser ------------------------------------------
  // Full screen left the browser's way (its own Escape, say) is a switch back to the
  // window for a program that asked for it: one that takes F11 gets it, as if pressed.
  function backToWindow() {
    if (!window.Module || !Module.fullScreenAsked || demo.status !== null) return;
    Module.fullScreenAsked = false;
    if (demo.keys.includes('F11') && demo.press) demo.press('F11');
  }
  function fullScreenRefused(error) {
    statusLine.textContent = 'Running; the browser refused full screen: ' + error.message;
    backToWindow();
  }
  // A full screen given after the program asked for the window again, or ended, is
  // left at once.
  document.addEventListener('fullscreenchange', () => {
    if (document.fullscreenElement !== canvas) backToWindow();
    else if (!Module.fullScreenAsked || demo.status !== null)
      document.exitFullscreen().catch(() => {});
  });

  load();
})();
