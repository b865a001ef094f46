// SPDX-License-Identifier: MIT
// The page's side of the platform layer: the end of the program, the frame count, the
// WebGL context and full screen.
mergeInto(LibraryManager.library, {
  // exit() ends the program as on the desktop, from inside an animation frame too: the
  // main loop that keeps the runtime alive stops, the atexit handlers run, the page is
  // told the status.
  exit__deps: ['$Browser'],
  exit: function(status) {
    Browser.mainLoop.pause();
    runtimeKeepaliveCounter = 0;
    exit(status);
  },

  demo_frame_drawn: function() {
    Module['frames'] = (Module['frames'] || 0) + 1;
    if (Module['onFrame']) Module['onFrame'](Module['frames']);
  },

  // 0 when the canvas got no WebGL context, as a display without OpenGL gives no window.
  demo_has_webgl__deps: ['$SDL'],
  demo_has_webgl: function() {
    if (Module['ctx']) return 1;
    SDL.errorMessage = allocateUTF8('the browser gives this page no WebGL');
    return 0;
  },

  // Asks for full screen; 0 when the browser refuses at once (a page not allowed it,
  // no key pressed lately). A later refusal leaves the canvas as it was.
  demo_request_full_screen__deps: ['$SDL'],
  demo_request_full_screen: function() {
    var canvas = Module['canvas'];
    var active = !navigator.userActivation || navigator.userActivation.isActive;
    if (!document.fullscreenEnabled || !canvas.requestFullscreen || !active) {
      SDL.errorMessage = allocateUTF8('the browser refuses full screen here');
      return 0;
    }
    Module['fullScreenAsked'] = true; // until the program or the browser leaves it
    if (document.fullscreenElement !== canvas) {
      canvas.requestFullscreen().catch(function(error) {
        if (Module['onFullScreenRefused']) Module['onFullScreenRefused'](error);
      });
    }
    return 1;
  },

  demo_leave_full_screen: function() {
    Module['fullScreenAsked'] = false;
    if (document.fullscreenElement) document.exitFullscreen().catch(function() {});
  },
});
