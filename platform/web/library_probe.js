// SPDX-License-Identifier: MIT
// The page's side of the layer beneath the programs: what it tells the page's probe
// (pages/probe.js).
mergeInto(LibraryManager.library, {
  // a recorded frame's report, as JSON text
  demo_probe_deliver: function(json) {
    if (Module['onProbed']) Module['onProbed'](UTF8ToString(json));
  },

  // what the program asks for that the layer does not draw
  demo_probe_note: function(text) {
    text = UTF8ToString(text);
    console.warn(text);
    if (Module['onNote']) Module['onNote'](text);
  },

  // why the last change asked for was refused
  demo_probe_say: function(text) {
    Module['probeRefusal'] = UTF8ToString(text);
  },
});
