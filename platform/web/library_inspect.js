// SPDX-License-Identifier: MIT
// The page's side of the layer beneath the programs: what it tells the page's inspector
// (pages/inspector.js).
mergeInto(LibraryManager.library, {
  // a recorded frame's report, as JSON text
  demo_inspect_deliver: function(json) {
    if (Module['onInspected']) Module['onInspected'](UTF8ToString(json));
  },

  // what the program asks for that the layer does not draw
  demo_inspect_note: function(text) {
    text = UTF8ToString(text);
    console.warn(text);
    if (Module['onNote']) Module['onNote'](text);
  },

  // why the last change asked for was refused
  demo_inspect_say: function(text) {
    Module['inspectRefusal'] = UTF8ToString(text);
  },
});
