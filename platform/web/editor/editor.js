// SPDX-License-Identifier: MIT
// The demo's sources in an editor beside its program: a tab for each file it is built
// from. Served by the editing server (./run.sh --web --serve), Run builds the edits and
// restarts the program from the build, Save writes a file back into the checkout and
// Check judges an exercise (served any other way, the page keeps its listing: source.js).
// The frame probe's marks on the lines that made calls show in the editor as they
// do in the listing.
import { EditorState, StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView, drawSelection, highlightActiveLine,
  highlightActiveLineGutter, keymap, lineNumbers } from '@codemirror/view';
import { defaultKeymap, history, historyField, historyKeymap } from '@codemirror/commands';
import { bracketMatching, defaultHighlightStyle, indentOnInput, syntaxHighlighting }
  from '@codemirror/language';
import { cpp } from '@codemirror/lang-cpp';
import { lintGutter, setDiagnostics } from '@codemirror/lint';

const name = document.body.dataset.demo;
const kept = (tab) => 'opengl-demos:' + name + ':' + tab; // the learner's edit of a file
const viewKey = 'opengl-demos:view:' + name; // tabs, selections and undo across a Run
const shownKey = 'opengl-demos:shown:' + name; // the tab shown, across a reload
const demo = window.demo = window.demo || {};

const element = (tag, attributes, ...children) => {
  const made = Object.assign(document.createElement(tag), attributes || {});
  made.append(...children);
  return made;
};

// what the page shows: the tabs, the editor, the buttons and the build's words
const tabBar = element('div', { className: 'tabs', role: 'tablist' });
const place = element('div', { className: 'editor' });
const buttons = {};
const bar = element('p', { className: 'edit-controls' });
const status = element('span', { id: 'edit-status', role: 'status' });
const log = element('pre', { id: 'build-log', hidden: true });
const checking = element('div', { id: 'exercises', hidden: true });
const root = element('div', { id: 'editor-panel' }, tabBar, place, bar, log, checking);
root.addEventListener('keydown', (event) => event.stopPropagation()); // never the program's
root.addEventListener('keyup', (event) => event.stopPropagation());
root.addEventListener('keypress', (event) => event.stopPropagation());

let session = null; // the editing server's answer, or null where the pages are static
const files = []; // {tab, text (the checkout's), version, state, problems}
let shown = null; // the file in the editor
let view = null;

// the probe's marks: each line's classes and title, kept through edits
const setMarks = StateEffect.define();
const marks = StateField.define({
  create: () => Decoration.none,
  update(lines, transaction) {
    lines = lines.map(transaction.changes);
    for (const effect of transaction.effects) {
      if (!effect.is(setMarks)) continue;
      const doc = transaction.state.doc;
      lines = Decoration.set(effect.value.filter((mark) => mark.line <= doc.lines)
        .map((mark) => Decoration.line({ class: mark.classes.join(' '),
          attributes: { title: mark.title } }).range(doc.line(mark.line).from)));
    }
    return lines;
  },
  provide: (field) => EditorView.decorations.from(field),
});

function extensions() {
  return [lineNumbers(), highlightActiveLineGutter(), history(), drawSelection(),
    indentOnInput(), bracketMatching(), highlightActiveLine(), cpp(),
    syntaxHighlighting(defaultHighlightStyle, { fallback: true }), lintGutter(),
    keymap.of([...defaultKeymap, ...historyKeymap]), EditorView.lineWrapping, marks,
    EditorView.domEventHandlers({ click: (event, editor) => {
      const at = editor.posAtCoords({ x: event.clientX, y: event.clientY });
      if (at !== null && shown === files[0] && demo.chooseSourceLine)
        demo.chooseSourceLine(editor.state.doc.lineAt(at).number);
    } }),
    EditorView.updateListener.of((update) => {
      if (update.docChanged && shown) changed(shown, update.state);
    })];
}

function fileOf(tab) {
  const file = files.find((candidate) => candidate.tab === tab);
  if (!file) throw new Error(tab + ' is not one of ' + name + "'s files");
  return file;
}

const textOf = (file) => (file === shown ? view.state : file.state).doc.toString();

function changed(file, state) {
  file.state = state;
  const text = state.doc.toString();
  if (text === file.text) localStorage.removeItem(kept(file.tab));
  else localStorage.setItem(kept(file.tab), text);
  markTabs();
}

function markTabs() {
  for (const file of files) {
    file.button.classList.toggle('edited', textOf(file) !== file.text);
    file.button.classList.toggle('faulty', file.problems.length > 0);
    file.button.setAttribute('aria-selected', String(file === shown));
  }
}

function show(file) {
  if (shown) shown.state = view.state;
  shown = file;
  sessionStorage.setItem(shownKey, file.tab);
  view.setState(file.state);
  markTabs();
}

function say(text) { status.textContent = text; }

// where the compiler's messages go: at their lines, the tab of a faulty file marked
function placeProblems(messages) {
  for (const file of files) {
    const state = file === shown ? view.state : file.state;
    file.problems = messages.filter((message) => message.file === file.tab)
      .map((message) => {
        const line = state.doc.line(Math.min(Math.max(message.line, 1), state.doc.lines));
        const from = Math.min(line.from + Math.max(message.column - 1, 0), line.to);
        return { from, to: Math.min(from + 1, line.to), message: message.text,
          severity: message.severity === 'note' ? 'info' : message.severity };
      });
    const marks = setDiagnostics(state, file.problems);
    if (file === shown) view.dispatch(marks);
    else file.state = file.state.update(marks).state;
  }
  markTabs();
}

async function post(request, body) {
  const response = await fetch(session.root + 'edit/' + request, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(Object.assign({ demo: name }, body)),
  });
  const answer = await response.json().catch(() => ({ error: response.statusText }));
  if (!response.ok) throw new Error(answer.error || 'HTTP ' + response.status);
  return answer;
}

const edits = () => Object.fromEntries(files.filter((file) => textOf(file) !== file.text)
  .map((file) => [file.tab, textOf(file)]));

// Run: the edits built; the page restarts from the build, its editor as it was
async function run() {
  buttons.run.disabled = true;
  say('Building…');
  let outcome;
  try {
    outcome = await post('build', { files: edits() });
  } catch (error) {
    say('Not built: ' + error.message);
    buttons.run.disabled = false;
    return { ok: false, messages: [], log: '', error: error.message };
  }
  showBuilt(outcome);
  buttons.run.disabled = false;
  if (outcome.ok) {
    say('Built; starting it…');
    keepView(outcome);
    setTimeout(() => { location.href = outcome.page; }, 0);
  } else {
    say((outcome.timed_out ? 'The build took too long and was ended'
      : 'The build failed') + ': the program that was running goes on.');
  }
  return outcome;
}

// the build's words: its messages at their lines, its text under the editor
function showBuilt(outcome) {
  placeProblems(outcome.messages);
  log.textContent = outcome.log;
  log.hidden = !outcome.log;
}

// what the restarted page shows as this one did: the tab, the selections, the undo
// history and the build's warnings
function keepView(outcome) {
  if (shown) shown.state = view.state;
  sessionStorage.setItem(viewKey, JSON.stringify({
    shown: shown.tab, messages: outcome.messages, log: outcome.log,
    states: Object.fromEntries(files.map((file) => [file.tab,
      file.state.toJSON({ history: historyField })])),
  }));
}

function reset() {
  for (const file of files) {
    const state = file === shown ? view.state : file.state;
    const back = { changes: { from: 0, to: state.doc.length, insert: file.text } };
    if (file === shown) view.dispatch(back);
    else changed(file, state.update(back).state);
  }
  placeProblems([]);
  say('Every file is back as it is in the checkout (Ctrl-Z undoes that).');
}

function download() {
  const url = URL.createObjectURL(new Blob([textOf(shown)], { type: 'text/plain' }));
  const link = element('a', { href: url, download: shown.tab.split('/').pop() });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

async function save() {
  const file = shown;
  const text = textOf(file);
  try {
    const answer = await post('save', { tab: file.tab, text, version: file.version });
    file.text = text;
    file.version = answer.version;
    localStorage.removeItem(kept(file.tab));
    markTabs();
    say('Saved ' + file.tab + ' into the checkout' +
      (file.tab.includes('/') ? ': every demo built from it changes.' : '.'));
    return answer;
  } catch (error) {
    say('Not saved: ' + error.message);
    return { error: error.message };
  }
}

// Check: the exercise judged on the server by the exercises' own checker
async function check(exercise) {
  const verdict = element('div', { className: 'verdict', role: 'status' });
  checking.querySelector('.verdict').replaceWith(verdict);
  say('Checking ' + exercise + '…');
  let answer;
  try {
    answer = await post('check', { exercise, files: edits() });
  } catch (error) {
    say('Not checked: ' + error.message);
    return { error: error.message };
  }
  say(exercise + ': ' + answer.verdict + '.');
  verdict.append(element('p', { className: answer.verdict === 'done' ? 'done' : 'not-yet' },
    exercise + ': ' + answer.verdict));
  const said = [...(answer.says || []), ...(answer.errors || []),
    ...(answer.warnings || [])];
  if (said.length)
    verdict.append(element('ul', {}, ...said.map((line) => element('li', {}, line))));
  for (const [picture, data] of Object.entries(answer.pictures || {}))
    verdict.append(element('figure', {}, element('img', { src: data, alt: picture }),
      element('figcaption', {}, picture)));
  return answer;
}

// a hint, and the more telling one when asked again, as ./exercise.sh hint gives them
const hintsShown = {};
function hint(exercise) {
  const known = session.exercises.find((candidate) => candidate.name === exercise);
  const number = Math.min((hintsShown[exercise] || 0) + 1, known.hints.length);
  hintsShown[exercise] = number;
  const text = 'Hint ' + number + ' of ' + known.hints.length + ': ' +
    known.hints[number - 1];
  checking.querySelector('.hint').textContent = text;
  return text;
}

function addButton(key, label, action) {
  buttons[key] = element('button', { type: 'button', textContent: label });
  buttons[key].addEventListener('click', action);
  bar.append(buttons[key], ' ');
}

function exercisesShown(exercises) {
  if (!exercises.length) return;
  const choice = element('select', { id: 'exercise', 'aria-label': 'Exercise' },
    ...exercises.map((exercise) => element('option', { value: exercise.name,
      textContent: exercise.name + ': ' + exercise.task })));
  const act = (label, action) => {
    const button = element('button', { type: 'button', textContent: label });
    button.addEventListener('click', () => action(choice.value));
    return button;
  };
  checking.append(element('h3', { textContent: 'Exercises' }), choice, ' ',
    act('Check', check), ' ', act('Hint', hint), element('p', { className: 'hint' }),
    element('div', { className: 'verdict' }));
  checking.hidden = false;
}

// the editor in the listing's place, with the files of the editing server's answer
async function start(answer) {
  session = answer;
  const listing = document.getElementById('source');
  const keptView = JSON.parse(sessionStorage.getItem(viewKey) || 'null');
  sessionStorage.removeItem(viewKey);
  for (const { tab, text, version } of session.files) {
    const edit = localStorage.getItem(kept(tab));
    let state = null;
    const before = keptView && keptView.states[tab];
    if (before && before.doc === (edit ?? text))
      state = EditorState.fromJSON(before, { extensions: extensions() },
        { history: historyField });
    state = state || EditorState.create({ doc: edit ?? text, extensions: extensions() });
    const button = element('button', { type: 'button', role: 'tab', textContent: tab });
    const file = { tab, text, version, state, button, problems: [] };
    button.addEventListener('click', () => show(file));
    tabBar.append(button);
    files.push(file);
  }
  view = new EditorView({ state: files[0].state, parent: place });
  listing.parentElement.querySelector('h2').hidden = true;
  listing.hidden = true;
  listing.after(root);
  demo.sourceView = { mark: (lines) => { // on the demo's own source, the first tab
    const effects = setMarks.of(lines);
    if (shown === files[0]) view.dispatch({ effects });
    else files[0].state = files[0].state.update({ effects }).state;
  } };
  if (demo.markSource) demo.markSource(); // the marks of a frame shown already
  const last = keptView ? keptView.shown : sessionStorage.getItem(shownKey);
  show(files.find((file) => file.tab === last) || files[0]);
  addButton('run', 'Run', run);
  addButton('reset', 'Reset', reset);
  addButton('download', 'Download', download);
  addButton('save', 'Save', save);
  bar.append(status);
  exercisesShown(session.exercises);
  if (keptView) showBuilt(keptView);
  const built = location.pathname.match(/\/run\/(\w+)\//);
  if (built) say('Running build ' + built[1] + ' of your edits.');
  else if (Object.keys(edits()).length) say('Your edits are kept: Run builds them.');
}

// for scripts and tests: what the buttons do, resolving to the outcome
demo.edit = (tab, text) => {
  const file = fileOf(tab);
  show(file);
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text },
    userEvent: 'input' });
  return true;
};
demo.source = (tab) => textOf(fileOf(tab));
demo.problems = () => files.flatMap((file) => file.problems.map((problem) => ({
  file: file.tab, line: (file === shown ? view.state : file.state).doc.lineAt(problem.from)
    .number, severity: problem.severity, message: problem.message })));
demo.lineAt = (shownElement) => view.state.doc.lineAt(view.lineBlockAtHeight(
  shownElement.getBoundingClientRect().top - view.documentTop).from).number;
demo.run = run;
demo.reset = reset;
demo.save = (tab) => { show(fileOf(tab)); return save(); };
demo.check = check;
demo.hint = hint;
// source.js fetches this bundle where the editing server serves the page, and starts it
demo.startEditor = (answer) => start(answer).then(() => 'editable');
