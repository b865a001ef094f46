// Put before every source of the browser build (-include): the calls that WebGL 1 or
// emscripten's SDL take otherwise than the desktop go to the translations in webgl.cpp
// and sdl.cpp.
// Only names change here; the declarations of SDL's and GL's headers follow them.
#pragma once

#ifndef DEMO_TRANSLATIONS
#define glTexParameteri demoTexParameteri
#define glTexImage2D demoTexImage2D
#define SDL_SetVideoMode demoSetVideoMode
#define SDL_Quit demoQuit
#define SDL_CreateRGBSurface demoCreateRGBSurface
#define SDL_FillRect demoFillRect
#define SDL_FreeSurface demoFreeSurface
#define SDL_LockSurface demoLockSurface
#define SDL_UnlockSurface demoUnlockSurface
#endif
