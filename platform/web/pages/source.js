// SPDX-License-Identifier: MIT
// The source of a demo's page, line by line, with comments, strings and directives
// marked; where the editing server serves the page, the editor in its place (editor.js,
// fetched only then), else a line naming the command that makes it editable.
'use strict';
(function () {
  const listing = document.getElementById('source');
  const TOKENS = /("(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*')|(\/\/.*$)|(^\s*#.*$)/g;
  const escape = (text) =>
    text.replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' })[c]);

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

  function show(text) {
    listing.innerHTML = text.replace(/\n$/, '').split('\n')
      .map((line) => '<span class="line">' + marked(line) + '</span>').join('');
  }

  const name = document.body.dataset.demo, file = name + '.cpp';
  if (location.protocol === 'file:') return; // the page says how to serve it

  function readOnly() {
    const line = document.createElement('p');
    line.className = 'read-only';
    line.append('Read-only here: ', Object.assign(document.createElement('code'),
      { textContent: './run.sh --web --serve' }),
    ' serves these pages with the sources editable, built and checked in the page.');
    listing.after(line);
    return 'read-only';
  }
  const editor = (answer) => new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = 'editor.js';
    script.onload = () => resolve(window.demo.startEditor(answer));
    script.onerror = () => reject(new Error('editor.js could not be fetched'));
    document.body.append(script);
  });
  window.demo.editor = fetch('edit/session?demo=' + encodeURIComponent(name))
    .then((response) => (response.ok ? response.json() : null), () => null)
    .then((answer) => (answer && answer.editable ? editor(answer) : readOnly()));
  fetch(file)
    .then((response) => {
      if (!response.ok) throw new Error('the server answered ' + response.status);
      return response.text();
    })
    .then(show, (error) => {
      listing.textContent = file + ' could not be fetched: ' + error.message + '.';
    });
})();
