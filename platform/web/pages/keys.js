// SPDX-License-Identifier: MIT
// The keys of a demo's page. The canvas takes the keys a program can use (letters,
// digits, Space, arrows, Return, Escape and the demo's own) and leaves the browser its
// own (Tab, F5, F12, the Ctrl, Alt and Cmd shortcuts, F11 where the demo does not take
// it); a line says when it does not have the focus. A button for each key the demo
// takes sends the key events a keyboard does, held while the button is held.
'use strict';
(function () {
  const demo = window.demo, canvas = demo.canvas;
  const element = (id) => document.getElementById(id);

  // a key by its X name, as demos.txt names it: the browser's key, code and keyCode
  const NAMED = {
    Escape: ['Escape', 'Escape', 27], Return: ['Enter', 'Enter', 13],
    space: [' ', 'Space', 32], Up: ['ArrowUp', 'ArrowUp', 38],
    Down: ['ArrowDown', 'ArrowDown', 40], Left: ['ArrowLeft', 'ArrowLeft', 37],
    Right: ['ArrowRight', 'ArrowRight', 39],
  };
  function keyOf(name) {
    if (NAMED[name]) return NAMED[name];
    if (/^F([1-9]|1[0-2])$/.test(name)) return [name, name, 111 + Number(name.slice(1))];
    if (/^[a-z]$/.test(name)) return [name, 'Key' + name.toUpperCase(), name.charCodeAt(0) - 32];
    if (/^[0-9]$/.test(name)) return [name, 'Digit' + name, name.charCodeAt(0)];
    return null;
  }
  const LABELS = { Escape: 'Esc', Return: '⏎ Return', space: 'Space', Up: '↑ Up',
    Down: '↓ Down', Left: '← Left', Right: '→ Right' };

  // --- what the canvas takes ---------------------------------------------------------
  const PROGRAM_KEYS = /^(Key[A-Z]|Digit[0-9]|Space|Arrow(Up|Down|Left|Right)|Enter|NumpadEnter|Escape)$/;
  const own = new Set(demo.keys.map(keyOf).filter((key) => key).map(([, code]) => code));
  const withheld = new Set(); // keys pressed as a shortcut: their release is withheld too

  function given(event) {
    const programs = PROGRAM_KEYS.test(event.code) || own.has(event.code);
    if (event.type === 'keyup') return programs && !withheld.delete(event.code);
    if (!programs) return false;
    if (event.ctrlKey || event.metaKey || event.altKey) {
      if (event.type === 'keydown') withheld.add(event.code);
      return false;
    }
    if (event.repeat) { // SDL 1.2 leaves key repeat off: a held key is one key-down
      event.preventDefault();
      return false;
    }
    return true;
  }

  // What emscripten's SDL listens to in place of the canvas: the canvas's key events
  // that it takes.
  demo.keyboard = {
    addEventListener(type, listener) {
      canvas.addEventListener(type, (event) => {
        if (!given(event)) return;
        if (type !== 'keypress') demo.keyFrame = demo.frames();
        listener(event);
      });
    },
  };

  // --- the line that says where the keys go ------------------------------------------
  function showFocus() {
    element('unfocused').hidden = document.activeElement === canvas ||
      !demo.frames() || demo.status !== null || demo.problem !== null;
  }
  // emscripten's SDL keeps a click on the canvas from giving it the focus: given here
  canvas.addEventListener('pointerdown', () => canvas.focus());
  document.addEventListener('focusin', showFocus);
  document.addEventListener('focusout', showFocus);
  demo.on('start', showFocus);
  demo.on('frame', (count) => count === 1 && showFocus());
  demo.on('end', showFocus);

  // --- the on-screen keys ------------------------------------------------------------
  function send(type, name) {
    const [key, code, keyCode] = keyOf(name);
    canvas.dispatchEvent(new KeyboardEvent(type, { key, code, keyCode, which: keyCode,
      bubbles: true, cancelable: true }));
  }
  demo.press = (name) => {
    send('keydown', name);
    send('keyup', name);
  };

  function addButton(name) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'key';
    button.dataset.key = name;
    button.textContent = LABELS[name] || name;
    let held = false;
    const hold = () => {
      if (held || demo.status !== null) return;
      held = true;
      button.classList.add('held');
      send('keydown', name);
    };
    const release = () => {
      if (!held) return;
      held = false;
      button.classList.remove('held');
      send('keyup', name);
    };
    button.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      button.setPointerCapture(event.pointerId); // held while the finger stays down
      hold();
    });
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture'])
      button.addEventListener(type, release);
    button.addEventListener('mousedown', (event) => event.preventDefault()); // focus stays
    button.addEventListener('contextmenu', (event) => event.preventDefault());
    button.addEventListener('click', (event) => {
      if (event.detail !== 0) return; // Enter or Space on the focused button
      hold();
      release();
    });
    element('keys').appendChild(button);
  }
  demo.keys.filter(keyOf).forEach(addButton);
  demo.on('end', () => {
    for (const button of element('keys').children) button.disabled = true;
  });
})();
