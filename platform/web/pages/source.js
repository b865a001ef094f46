// SPDX-License-Identifier: MIT
// The source of a demo's page, line by line, with comments, strings and directives
// marked.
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

  const file = document.body.dataset.demo + '.cpp';
  if (location.protocol === 'file:') return; // the page says how to serve it
  fetch(file)
    .then((response) => {
      if (!response.ok) throw new Error('the server answered ' + response.status);
      return response.text();
    })
    .then(show, (error) => {
      listing.textContent = file + ' could not be fetched: ' + error.message + '.';
    });
})();
